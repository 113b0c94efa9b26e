#include "core/Widgets.h"

#include "core/PathList.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <functional>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <vector>

SHARED_STATE(SharedApp);

namespace {

// Paints a faced button: the face fills the whole button, in place of the
// style's bevel and text. The words are read when the faces are set, so a
// button keeps the language it was built in.
class FacePainter : public QObject {
public:
    explicit FacePainter(QAbstractButton* button) : QObject(button) {}
    QString word, disabledWord;
    bool disabledGreyed = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* b = static_cast<QAbstractButton*>(watched);
        QPainter p(b);
        const bool enabled = b->isEnabled();
        const QString& shown = enabled ? word : disabledWord;
        const FaceLook look = !enabled && disabledGreyed ? FaceLook::Greyed : FaceLook::Normal;
        PaintFace(p, b->rect(), shown, look, b->isDown(), b->hasFocus());
        return true;
    }
};

} // namespace

void Place(QWidget* w, double x, double y, double width, double height)
{
    w->setGeometry(Tw(x), Tw(y), Tw(width), Tw(height));
}

QString FaceCaption(int face)
{
    return FaceWord(face + (S.LanguageIndex - 1) * 1000);
}

void SetButtonFaces(QAbstractButton* button, int face, int disabledFace)
{
    if (!button)
        return;
    const int offset = (S.LanguageIndex - 1) * 1000;
    bool greyed = false;
    const QString word = FaceWord(face + offset);
    if (word.isEmpty())
        return;
    QString disabledWord = FaceWord(disabledFace + offset, &greyed);
    if (disabledWord.isEmpty()) {
        disabledWord = word;
        greyed = false;
    }
    auto* painter = button->findChild<FacePainter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!painter) {
        painter = new FacePainter(button);
        button->installEventFilter(painter);
    }
    painter->word = word;
    painter->disabledWord = disabledWord;
    painter->disabledGreyed = greyed;
    // A face is never smaller than its picture was: a window that lets its
    // layout size the button gets the designed face size at least.
    button->setMinimumSize(button->minimumSize().expandedTo(QSize(73, 25)));
    button->setIcon(QIcon());
    button->setText(QString());
    button->setAccessibleName(word);
    button->setProperty("faceId", face);
    button->setProperty("faceWord", word);
    button->update();
}

void ShowTextFromStart(QLineEdit* box)
{
    if (!box)
        return;
    auto toStart = [box] {
        if (box->cursorPosition() != 0)
            box->setCursorPosition(0);
    };
    // A text set by the program leaves the box unmodified; a typed one
    // does not.
    QObject::connect(box, &QLineEdit::textChanged, box, [box, toStart] {
        if (!box->isModified())
            toStart();
    });
    // The same text set again moves the cursor to its end without a
    // change of text; only the program moves the cursor of a box that does
    // not have the focus.
    QObject::connect(box, &QLineEdit::cursorPositionChanged, box, [box, toStart] {
        if (!box->hasFocus())
            toStart();
    });
}

Lamp::Lamp(QWidget* parent, Shape shape) : QWidget(parent), shape_(shape)
{
    if (shape_ == Shape::Circle)
        setFixedSize(16, 16);
}

void Lamp::setFillColor(const QColor& c)
{
    if (c == fill_)
        return;
    fill_ = c;
    update();
}

namespace {
// A round lamp of `fill`, `size` and the screen's pixel ratio, drawn once
// and kept: the receive lamps and the LED bar change colour several times a
// second, and an antialiased ring costs many times a copy of it. The
// colours are few (white and the lamps' own), so the lamps share them.
const QImage& roundLampFace(const QColor& fill, const QSize& size, qreal ratio)
{
    struct Face {
        QRgb fill;
        QSize size;
        qreal ratio;
        QImage image;
    };
    static std::vector<Face> faces;
    for (const Face& f : faces)
        if (f.fill == fill.rgba() && f.size == size && f.ratio == ratio)
            return f.image;
    if (faces.size() >= 32)
        faces.clear();
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setBrush(fill);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QRectF(1.5, 1.5, size.width() - 3, size.height() - 3));
    p.end();
    faces.push_back({fill.rgba(), size, ratio, std::move(image)});
    return faces.back().image;
}
} // namespace

void Lamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (shape_ == Shape::Rectangle) {
        p.setBrush(fill_);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    p.drawImage(QPointF(0, 0), roundLampFace(fill_, size(), devicePixelRatioF()));
}

namespace {

constexpr int kSmallestTextPixels = 9;

// Whether `text` fits `box` in `font`: wrapped on its blanks when `wrap`
// (and then no line of a lone ":"), otherwise line by line.
bool textFits(const QString& text, const QFont& font, const QRect& box, bool wrap)
{
    const QFontMetrics fm(font);
    const QStringList lines = wrap ? WrappedLines(text, font, box.width()) : text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString part = wrap ? lines[i].trimmed() : lines[i];
        if (fm.horizontalAdvance(part) > box.width() || (wrap && part == ":" && i > 0))
            return false;
    }
    return lines.size() * fm.lineSpacing() - fm.leading() <= box.height();
}

int pixelsOf(const QFont& f)
{
    return f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF() * 96.0 / 72.0);
}

// The control's font as its window set it, before any fitting.
QFont designFont(QWidget* w)
{
    const QVariant kept = w->property("designFont");
    if (kept.isValid())
        return kept.value<QFont>();
    w->setProperty("designFont", w->font());
    return w->font();
}

// `fits` tried at the design size, then a pixel smaller each time down to
// `smallest`.
void fitFont(QWidget* w, const std::function<bool(const QFont&)>& fits, int smallest = kSmallestTextPixels)
{
    QFont f = designFont(w);
    for (int px = pixelsOf(f); px >= smallest; --px) {
        f.setPixelSize(px);
        if (fits(f) || px <= smallest)
            break;
    }
    if (f != w->font())
        w->setFont(f);
}

// `text` in `design` or smaller down to `smallest`: the largest size at
// which it fits `box`.
QFont fittedFont(const QFont& design, const QString& text, const QRect& box, bool wrap,
                 int smallest = kSmallestTextPixels)
{
    if (textFits(text, design, box, wrap))
        return design;
    QFont f = design;
    for (int px = pixelsOf(design) - 1; px >= smallest; --px) {
        f.setPixelSize(px);
        if (textFits(text, f, box, wrap))
            break;
    }
    return f;
}

void fitLabel(QLabel* l)
{
    // A fitted label fits its texts itself, whenever they change.
    if (qobject_cast<FittedLabel*>(l))
        return;
    if (l->textFormat() == Qt::RichText || l->text().trimmed().isEmpty() || !l->pixmap().isNull())
        return;
    const QRect box = LabelTextRect(l);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const bool wrap = l->wordWrap();
    if (textFits(l->text(), designFont(l), box, wrap)) {
        if (l->font() != designFont(l))
            l->setFont(designFont(l));
        return;
    }
    // A leading line break only pushed a one-line caption down to its box;
    // the label aligns its text itself.
    QString text = l->text();
    while (text.startsWith('\n') && !(l->alignment() & Qt::AlignTop))
        text.remove(0, 1);
    if (text != l->text())
        l->setText(text);
    fitFont(l, [&](const QFont& f) { return textFits(text, f, box, wrap); });
}

void fitCheck(QAbstractButton* b, QStyle::SubElement element)
{
    if (b->text().isEmpty())
        return;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const QRect box = b->style()->subElementRect(element, &opt, b);
    QString text = b->text();
    text.remove('&');
    fitFont(b, [&](const QFont& f) { return textFits(text, f, box, false); });
}

void fitCombo(QComboBox* c)
{
    // A list of folders fits its choice itself, in its own font.
    if (c->count() == 0 || qobject_cast<PathList*>(c))
        return;
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    const QRect field =
        c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).adjusted(1, 0, -1, 0);
    // A list's choice stands alone in its field: it may go a pixel smaller
    // than a caption.
    fitFont(
        c,
        [&](const QFont& f) {
            for (int i = 0; i < c->count(); ++i)
                if (!textFits(c->itemText(i), f, field, false))
                    return false;
            return true;
        },
        kSmallestTextPixels - 1);
}

} // namespace

QStringList WrappedLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        const qsizetype before = lines.size();
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (lines.size() == before)
            lines << QString();
    }
    return lines;
}

QRect LabelTextRect(const QLabel* l)
{
    // As the label lays its text out: inside its margin, and inside its
    // indent on the sides its alignment puts the text against (a framed
    // label without an indent of its own indents by half an 'x').
    QRect cr = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int m = l->indent();
    if (m < 0 && l->frameWidth())
        m = l->fontMetrics().horizontalAdvance(QChar('x')) / 2 - l->margin();
    if (m > 0) {
        const Qt::Alignment a = l->alignment();
        if (a & Qt::AlignLeft)
            cr.setLeft(cr.left() + m);
        if (a & Qt::AlignRight)
            cr.setRight(cr.right() - m);
        if (a & Qt::AlignTop)
            cr.setTop(cr.top() + m);
        if (a & Qt::AlignBottom)
            cr.setBottom(cr.bottom() - m);
    }
    return cr;
}

void FitTexts(QWidget* root)
{
    if (!root)
        return;
    for (QLabel* l : root->findChildren<QLabel*>())
        fitLabel(l);
    for (QCheckBox* b : root->findChildren<QCheckBox*>())
        fitCheck(b, QStyle::SE_CheckBoxContents);
    for (QRadioButton* b : root->findChildren<QRadioButton*>())
        fitCheck(b, QStyle::SE_RadioButtonContents);
    for (QComboBox* c : root->findChildren<QComboBox*>())
        fitCombo(c);
}

QFont FittedLabel::ShownFont() const
{
    const QRect box = LabelTextRect(this);
    if (text().trimmed().isEmpty() || box.width() <= 0 || box.height() <= 0)
        return font();
    return fittedFont(font(), text(), box, wordWrap());
}

void FittedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    drawFrame(&p);
    p.setFont(ShownFont());
    const int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    style()->drawItemText(&p, LabelTextRect(this), flags, palette(), isEnabled(), text(), foregroundRole());
}

void AlignByValue(QLabel* label)
{
    if (!label)
        return;
    bool number = false;
    label->text().trimmed().toDouble(&number);
    const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
    label->setAlignment(vertical | (number || label->text().trimmed().isEmpty() ? Qt::AlignRight : Qt::AlignLeft));
}

namespace {

// Pixels a line naming a file leaves free at its end: a line measured whole
// can be drawn a pixel or two wider than its advance (a glyph's overhang).
constexpr int kPathLineMargin = 4;

// The width a line takes as drawn: its advance or its ink, the wider.
int drawnWidth(const QFontMetrics& metrics, const QString& line)
{
    return std::max(metrics.horizontalAdvance(line), metrics.boundingRect(line).width());
}

} // namespace

QString TextWithFittedPath(const QFont& font, int width, const QString& format, const QString& path, int fileError,
                           bool causeBelow)
{
    // The cause follows the path on its line, or stands on a line of its
    // own.
    const QString cause = fileError ? FileErrorMessage(fileError) : QString();
    const QString tail = cause.isEmpty() ? QString() : (causeBelow ? "\n" : " ") + cause;
    // Only the line that holds the path gives way.
    const QString lines = format + (causeBelow ? QString() : tail);
    QString pathLine;
    for (const QString& line : lines.split(u'\n'))
        if (line.contains(QLatin1String("%1")))
            pathLine = line;
    const QFontMetrics metrics(font);
    const int room = width - kPathLineMargin;
    int forPath = room - metrics.horizontalAdvance(QString(pathLine).replace(QLatin1String("%1"), QString()));
    // A line measured whole can come out a pixel wider than its parts
    // measured apart: the path gives way until its line fits.
    QString fitted = FittedPath(metrics, path, forPath);
    for (int tries = 0; tries < 8; ++tries) {
        const int over = drawnWidth(metrics, QString(pathLine).replace(QLatin1String("%1"), fitted)) - room;
        if (over <= 0 || forPath <= 0)
            break;
        forPath -= over;
        fitted = FittedPath(metrics, path, forPath);
    }
    return format.arg(fitted) + tail;
}

QString TextWithFittedPath(const QLabel* label, const QString& format, const QString& path, int fileError,
                           bool causeBelow)
{
    const int width = label->contentsRect().width() - 2 * label->margin() - 2 * std::max(label->indent(), 0);
    return TextWithFittedPath(label->font(), width, format, path, fileError, causeBelow);
}

QString FittedPath(const QFontMetrics& metrics, const QString& path, int width)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    const qsizetype cut = shown.lastIndexOf(QDir::separator());
    if (cut <= 0)
        return metrics.elidedText(shown, Qt::ElideMiddle, std::max(width, 0));
    const QString name = shown.mid(cut);
    const int forFolders = std::max(width - metrics.horizontalAdvance(name), metrics.horizontalAdvance(QChar(0x2026)));
    return metrics.elidedText(shown.left(cut), Qt::ElideMiddle, forFolders) + name;
}
