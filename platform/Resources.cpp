/*
 * Supplies the program's texts and pictures. Strings are read once from four UTF-8 resource files
 * into one table keyed by id plus 1000 per language block, and every picture is drawn with
 * QPainter instead of loaded. ResPixmap sends ids 5000..5003 to the drawn flags and 5004..5007 to
 * the message icons. Any other id becomes a button face whose word comes from a tab-separated face
 * table; these faces are cached by id. PaintFace and FaceFont serve both the face pixmaps and
 * widgets that paint a face at their own size, and every drawing uses ProgramFont. The tables are
 * built lazily in function-local statics, and UseToolkitLanguage keeps at most one translator of
 * its own installed.
 */
#include "platform/Resources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QStringList>
#include <QTextStream>
#include <QTranslator>

// The resources are compiled into the static library, so they must be
// registered explicitly before first use.
static void registerResources()
{
    // A function-local static is initialised only once, so Q_INIT_RESOURCE runs on the first call
    // and later calls only read the flag.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}

namespace {

QString unescape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const QChar c = s[++i];
            if (c == 'n')
                out += '\n';
            else if (c == 't')
                out += '\t';
            else
                out += c;
        } else {
            out += s[i];
        }
    }
    return out;
}

QStringList readLines(const QString& path)
{
    // The paths are ":/" resource paths, which resolve only after registration. A file that cannot
    // be opened yields an empty list, so its block stays empty without an error.
    registerResources();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString all = QString::fromUtf8(f.readAll());
    // Removing CR makes CR LF files split into the same lines as LF files.
    all.remove('\r');
    return all.split('\n');
}

const QHash<int, QString>& stringTable()
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> t;
        // The array index is the block number, so it.txt adds 0, fr.txt 1000, es.txt 2000 and
        // en.txt 3000. For example, the line "101<tab>word" in fr.txt becomes id 1101.
        const char* files[4] = {":/strings/it.txt", ":/strings/fr.txt", ":/strings/es.txt", ":/strings/en.txt"};
        for (int block = 0; block < 4; ++block) {
            for (const QString& line : readLines(files[block])) {
                if (line.isEmpty() || line.startsWith('#'))
                    continue;
                const int tab = line.indexOf('\t');
                // Skips a line without a tab, or one with the tab in the first column (no id).
                if (tab <= 0)
                    continue;
                bool ok = false;
                const int id = line.left(tab).toInt(&ok);
                // A later line with the same id replaces the earlier one, because QHash::insert
                // overwrites.
                if (ok)
                    t.insert(id + block * 1000, unescape(line.mid(tab + 1)));
            }
        }
        return t;
    }();
    return table;
}

// Face words: id -> word per language block (0..3).
const QHash<int, QStringList>& faceTable()
{
    static const QHash<int, QStringList> table = [] {
        QHash<int, QStringList> t;
        for (const QString& line : readLines(":/faces.txt")) {
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QStringList parts = line.split('\t');
            bool ok = false;
            const int id = parts.value(0).toInt(&ok);
            // Needs the id and four words. Any extra fields are dropped by mid(1, 4), and the word
            // at position i belongs to block i.
            if (ok && parts.size() >= 5)
                t.insert(id, parts.mid(1, 4));
        }
        return t;
    }();
    return table;
}

QPixmap drawFace(const QString& word, bool greyed)
{
    QPixmap pm(73, 25);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    PaintFace(p, pm.rect(), word, greyed ? FaceLook::Greyed : FaceLook::Normal);
    return pm;
}

// The face word of picture `id` and whether the picture is the greyed twin.
bool faceOf(int id, QString* word, bool* greyed)
{
    // Integer division truncates toward zero, so ids below 101 also give block 0, hence the
    // separate id < 101 test. For example, 2158 gives block 2 and base 158, while 4101 gives block
    // 4 and is refused.
    const int block = (id - 101) / 1000; // 0..3
    if (id < 101 || block > 3)
        return false;
    const int base = id - block * 1000;
    if (base > 158)
        return false;
    const auto& faces = faceTable();
    if (faces.contains(base)) {
        *word = faces[base].value(block);
        *greyed = false;
        return true;
    }
    // An id missing from the table whose predecessor is listed is that face's greyed twin. If 120
    // is listed and 121 is not, 121 gives 120's word, greyed.
    if (faces.contains(base - 1)) {
        *word = faces[base - 1].value(block);
        *greyed = true;
        return true;
    }
    return false;
}

QPixmap drawIcon(int id)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor disc;
    QString glyph;
    switch (id) {
    case 5004: disc = QColor(0xd0, 0x20, 0x20); glyph = QStringLiteral("\u2715"); break; // stop
    case 5005: disc = QColor(0x20, 0xa0, 0x40); glyph = "?"; break;                     // question
    case 5006: disc = QColor(0xf0, 0xc8, 0x10); glyph = "!"; break;                     // exclamation
    default: disc = QColor(0x20, 0x50, 0xc0); glyph = "i"; break;                       // information
    }
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(1, 1, 30, 30));
    QFont f = ProgramFont();
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    // Black on the yellow disc of 5006, white on the other discs.
    p.setPen(id == 5006 ? Qt::black : Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, glyph);
    return pm;
}

QPixmap drawFlag(int id)
{
    QPixmap pm(48, 32);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // Three vertical stripes, 16 pixels each, filling the 48-pixel width.
    auto vertical = [&](QColor a, QColor b, QColor c) {
        p.fillRect(0, 0, 16, 32, a);
        p.fillRect(16, 0, 16, 32, b);
        p.fillRect(32, 0, 16, 32, c);
    };
    switch (id) {
    case 5000: vertical(QColor(0x00, 0x92, 0x46), Qt::white, QColor(0xce, 0x2b, 0x37)); break;
    case 5001: vertical(QColor(0x00, 0x23, 0x95), Qt::white, QColor(0xed, 0x29, 0x39)); break;
    case 5002:
        p.fillRect(0, 0, 48, 32, QColor(0xaa, 0x15, 0x1b));
        p.fillRect(0, 8, 48, 16, QColor(0xf1, 0xbf, 0x00));
        break;
    default: {
        p.fillRect(0, 0, 48, 32, QColor(0x01, 0x21, 0x69));
        p.setRenderHint(QPainter::Antialiasing);
        // The order matters: wide white diagonals come first and thin red ones go over them. Then
        // a 10-pixel white upright cross is covered by a 6-pixel red one, leaving a white edge.
        p.setPen(QPen(Qt::white, 6));
        p.drawLine(0, 0, 48, 32);
        p.drawLine(48, 0, 0, 32);
        p.setPen(QPen(QColor(0xc8, 0x10, 0x2e), 2));
        p.drawLine(0, 0, 48, 32);
        p.drawLine(48, 0, 0, 32);
        p.fillRect(0, 11, 48, 10, Qt::white);
        p.fillRect(19, 0, 10, 32, Qt::white);
        p.fillRect(0, 13, 48, 6, QColor(0xc8, 0x10, 0x2e));
        p.fillRect(21, 0, 6, 32, QColor(0xc8, 0x10, 0x2e));
        break;
    }
    }
    p.setPen(Qt::black);
    // With the 1-pixel pen, (0,0,47,31) outlines the outermost pixels of the 48x32 pixmap.
    p.drawRect(0, 0, 47, 31);
    return pm;
}

} // namespace

namespace {
// Null until OnMissingText sets it; passing null turns reporting off again.
void (*missingText)(int) = nullptr;
} // namespace

void OnMissingText(void (*handler)(int id))
{
    missingText = handler;
}

QString ResText(int id)
{
    // QHash::value gives an empty string for an absent id, so absent and empty entries both reach
    // the handler.
    const QString text = stringTable().value(id);
    if (text.isEmpty() && missingText)
        missingText(id);
    return text;
}

QPixmap ResPixmap(int id)
{
    // Flags and icons are redrawn on each call. Only faces go through the cache below, and an id
    // that is no face returns before being cached.
    if (id >= 5000 && id <= 5003)
        return drawFlag(id);
    if (id >= 5004 && id <= 5007)
        return drawIcon(id);
    static QHash<int, QPixmap> cache;
    if (auto it = cache.find(id); it != cache.end())
        return *it;
    QString word;
    bool greyed = false;
    if (!faceOf(id, &word, &greyed))
        return {};
    const QPixmap pm = drawFace(word, greyed);
    cache.insert(id, pm);
    return pm;
}

void ResPicture(int id, QLabel* control)
{
    const QPixmap pm = ResPixmap(id);
    // A null pixmap leaves the control's current picture in place.
    if (control && !pm.isNull())
        control->setPixmap(pm);
}

void ResPicture(int id, QAbstractButton* control)
{
    const QPixmap pm = ResPixmap(id);
    if (control && !pm.isNull()) {
        control->setIcon(QIcon(pm));
        // Matches the icon size to the pixmap so the button shows it unscaled.
        control->setIconSize(pm.size());
    }
}

QPixmap ToolbarPixmap(const QString& key)
{
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Keys are compared upper-cased, so case does not matter. An unknown key returns the
    // transparent 28x28 pixmap with nothing drawn.
    const QString k = key.toUpper();
    p.setPen(QPen(QColor(0x20, 0x30, 0x50), 2));
    if (k == "APRI_FILE" || k == "CHIUDI_FILE") {
        p.setBrush(k == "APRI_FILE" ? QColor(0xd0, 0x20, 0x20) : QColor(0x40, 0x40, 0x40));
        if (k == "APRI_FILE")
            p.drawEllipse(QRectF(6, 6, 16, 16));
        else
            p.drawRect(QRectF(7, 7, 14, 14));
    } else if (k.startsWith("EEPROM")) {
        p.setBrush(QColor(0x30, 0x30, 0x30));
        p.drawRect(QRectF(6, 5, 16, 18));
        p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1.5));
        for (int y = 8; y <= 20; y += 4) {
            p.drawLine(2, y, 6, y);
            p.drawLine(22, y, 26, y);
        }
        p.setPen(Qt::white);
        QFont f = ProgramFont();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        // Any key starting with EEPROM other than EEPROM_FILE and EEPROM_PROG gets "I".
        const QString mark = k == "EEPROM_FILE" ? "S" : k == "EEPROM_PROG" ? "P" : "I";
        p.drawText(QRect(6, 5, 16, 18), Qt::AlignCenter, mark);
    } else if (k == "MESSA_PUNTO" || k == "IMPOSTAZIONI") {
        p.setBrush(k == "MESSA_PUNTO" ? QColor(0x30, 0x80, 0xd0) : QColor(0x30, 0xa0, 0x60));
        p.drawEllipse(QRectF(4, 4, 20, 20));
        p.drawLine(14, 14, 20, 7);
    } else if (k == "OFF_LINE") {
        p.setBrush(QColor(0xf0, 0xe0, 0xa0));
        p.drawRect(QRectF(6, 4, 16, 20));
        p.drawLine(9, 10, 19, 10);
        p.drawLine(9, 14, 19, 14);
        p.drawLine(9, 18, 16, 18);
    } else if (k == "ANOMALIE") {
        p.setBrush(QColor(0xf0, 0xc8, 0x10));
        p.drawPolygon(QPolygonF({QPointF(14, 3), QPointF(26, 24), QPointF(2, 24)}));
        p.drawLine(14, 10, 14, 17);
        p.drawPoint(14, 21);
    } else if (k == "UTILITA") {
        p.setBrush(QColor(0x90, 0x90, 0x90));
        p.drawRect(QRectF(4, 8, 20, 14));
        p.drawRect(QRectF(10, 4, 8, 4));
    } else if (k == "CONFIGURAZIONE") {
        p.setBrush(QColor(0xb0, 0xb0, 0xc0));
        p.drawEllipse(QRectF(6, 6, 16, 16));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(11, 11, 6, 6));
    } else if (k == "ESCI") {
        p.setBrush(QColor(0xa0, 0x60, 0x30));
        p.drawRect(QRectF(7, 3, 14, 22));
        p.drawPoint(17, 14);
    }
    return pm;
}

QPixmap LogoPixmap()
{
    QPixmap pm(110, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = ProgramFont();
    f.setPixelSize(20);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(QColor(0x1c, 0x3a, 0x66));
    p.drawText(QRect(0, 0, 110, 28), Qt::AlignCenter, "TAVO");
    return pm;
}

QString FaceWord(int id, bool* greyed)
{
    QString word;
    bool grey = false;
    if (!faceOf(id, &word, &grey))
        return {};
    if (greyed)
        *greyed = grey;
    return word;
}

QRect FaceTextArea(const QRect& face)
{
    // Insets 2 pixels left and right and 1 top and bottom, so a 73x25 face draws its word in
    // 69x23.
    return face.adjusted(2, 1, -2, -1);
}

QFont FaceFont(const QString& word, const QSize& size)
{
    // The program font in bold; a word that does not fit the face even
    // wrapped on its blanks is drawn smaller, down to a floor.
    QFont f = ProgramFont();
    f.setBold(true);
    const QRect area = FaceTextArea(QRect(QPoint(0, 0), size));
    // Steps down one pixel at a time from ProgramFont's 11 pixels and returns the first size whose
    // wrapped bounding box fits the area. The floor size itself is never measured: if 11..9 all
    // overflow, the font is set to 8 whether or not the word fits.
    for (int px = f.pixelSize(); px > kFaceSmallestPixels; --px) {
        f.setPixelSize(px);
        const QRect need = QFontMetrics(f).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, word);
        if (need.width() <= area.width() && need.height() <= area.height())
            return f;
    }
    f.setPixelSize(kFaceSmallestPixels);
    return f;
}

void PaintFace(QPainter& p, const QRect& face, const QString& word, FaceLook look, bool pressed, bool focused)
{
    // save/restore leaves the caller's painter state as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool greyed = look == FaceLook::Greyed;
    QColor fill = greyed ? QColor(0xd8, 0xd8, 0xd8) : QColor(0x2f, 0x5f, 0x9f);
    // Only normal faces darken when pressed; the 1-pixel text shift below applies to greyed faces
    // too.
    if (pressed && !greyed)
        fill = fill.darker(130);
    p.setPen(QPen(greyed ? QColor(0xa0, 0xa0, 0xa0) : QColor(0x1c, 0x3a, 0x66), 1));
    p.setBrush(fill);
    // The half-pixel inset puts the 1-pixel pen on pixel centres inside the rectangle.
    p.drawRoundedRect(QRectF(face).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QRect area = FaceTextArea(face);
    if (pressed)
        area.translate(1, 1);
    p.setFont(FaceFont(word, face.size()));
    p.setPen(greyed ? QColor(0x90, 0x90, 0x90) : Qt::white);
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, word);
    if (focused) {
        // The dotted focus frame is drawn without antialiasing so it falls on whole pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(greyed ? QColor(0x90, 0x90, 0x90) : Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(face.adjusted(2, 2, -3, -3));
    }
    p.restore();
}

QFont ProgramFont()
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

QFont ProgramFont(double points)
{
    QFont f = ProgramFont();
    // Converts points to pixels at 96 dpi: 9.75 * 96 / 72 = 13. The result is at least 1, so zero
    // or negative sizes give 1 pixel.
    f.setPixelSize(qMax(1, qRound(points * 96.0 / 72.0)));
    return f;
}

QFont ProgramSerifFont(double points)
{
    QFont f(QStringLiteral("Liberation Serif"));
    f.setStyleHint(QFont::Serif);
    f.setPixelSize(qMax(1, qRound(points * 96.0 / 72.0)));
    return f;
}

void ApplyProgramFont()
{
    QApplication::setFont(ProgramFont());
}

bool UseToolkitLanguage(int languageIndex)
{
    // Debian's translations of the toolkit (tools/packages.txt).
    static const char* const files[] = {"qtbase_it", "qtbase_fr", "qtbase_es"};
    // QPointer turns null if the translator is destroyed elsewhere, for example with its parent
    // application, so it is not deleted twice.
    static QPointer<QTranslator> installed;
    // The previous translator is removed before anything else, so a later failure leaves the
    // toolkit in English, not in the earlier language.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // Without an application instance, any language other than 4 reports false.
    if (languageIndex < 1 || languageIndex > 3 || !QCoreApplication::instance())
        return languageIndex == 4;
    // Parented to the application so it is freed with it if never replaced.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLatin1String(files[languageIndex - 1]),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
