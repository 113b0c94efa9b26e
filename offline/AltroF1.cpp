#include "offline/AltroF1.h"

#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"
#include "archive/FileTools.h"
#include "core/Archives.h"
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "offline/OfflineSave.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>

SHARED_STATE(SharedApp, SharedArchive);

namespace {

constexpr int kPlate = 8;

// True when a row of that plate stands under the make and model.
bool plateTaken(dao::Recordset& rs, const QString& plate, const QString& make, const QString& model, bool& failed)
{
    failed = false;
    if (!SeekFile(rs, plate))
        return false;
    do {
        if (RowIsVehicle(rs, make, model))
            return true;
    } while (NextRowOfFile(rs, plate));
    failed = rs.LastError() != dao::Error::None;
    return false;
}

} // namespace

bool StoreNewVehicle(const std::array<QString, 9>& card, const QVariant& tipoee, const QByteArray& digits,
                     QString* path, int* refusal, int* fileError, QString* failedFile, LoadedCard* stored,
                     const QString& agreedFile)
{
    if (fileError)
        *fileError = 0;
    // The file a write failed at, with its error.
    auto failedAt = [fileError, failedFile](int error, const QString& file) {
        if (fileError)
            *fileError = error;
        if (failedFile)
            *failedFile = file;
    };
    auto refused = [refusal](int text) {
        if (refusal)
            *refusal = text;
        return false;
    };
    const QString plate = vb::Trim(card[kPlate]);
    const QString make = vb::Trim(card[0]);
    const QString model = vb::Trim(card[1]);
    if (plate.isEmpty() || plate.size() > kVehicleCardLength[kPlate] || !IsSafePathComponent(plate))
        return refused(PlateNotValidText);
    // Folders found in whatever letter case they stand; the file at the
    // card's own name.
    const QString target = RowNamedFile(RowFolder(S.AppFolder, 1, make, model), 1, plate);
    if (target.isEmpty())
        return refused(PlateNotValidText);
    if (PathExists(target, 0) && !QFileInfo(target).isFile())
        return refused(PlateTakenText);

    dao::Database& db = S.ArchiveDb;
    dao::Recordset& rs = S.ArchiveRs;
    auto refuse = [&refused](int text) {
        S.ArchiveRs.Close();
        S.ArchiveDb.Close();
        return refused(text);
    };
    if (db.OpenDatabase(AppPath("ARCHIVI/ARCHIVIO.MDB")) != dao::Error::None
        || rs.Open(db, "EEPROM") != dao::Error::None || rs.SetIndex("PER_FILE") != dao::Error::None)
        return refuse(ArchiveNotWrittenText);
    bool failed = false;
    if (plateTaken(rs, plate, make, model, failed))
        return refuse(PlateTakenText);
    if (failed)
        return refuse(ArchiveNotWrittenText);

    // A file already there is no card's (the plate is free for this make
    // and model): it is replaced only once the technician has agreed.
    if (QFileInfo(target).isFile() && target != agreedFile) {
        if (path)
            *path = target;
        return refuse(UnnamedFileText);
    }

    // The file is written whole first, the row stored next with a record
    // of it, and the file put in place only then (archive/CardFiles.h): no
    // row stands without its file, and no file is left that no row leads
    // to, whatever stops or fails.
    int error = 0;
    if (!MakePath(target, &error)) {
        failedAt(error, target);
        return refuse(ArchiveNotWrittenText);
    }
    CardWithFile change(db, rs, "EEPROM");
    const QByteArray file = offline::OfflineImageFile(digits);
    if (const int e = change.WriteFile(target, file)) {
        failedAt(e, target);
        return refuse(ArchiveNotWrittenText);
    }
    CardValues values;
    for (int i = 0; i < 9; ++i)
        values.emplace_back(kVehicleCardColumn[i], StoredCardValue(card[i], kVehicleCardLength[i]));
    values.emplace_back("TIPOEE", tipoee.isValid() && !tipoee.isNull() ? QVariant(tipoee.toString()) : QVariant());
    if (const CardFileResult r = change.Store(values, false); !r.stored()) {
        failedAt(r.error, r.failedFile);
        return refuse(CardFileText(r.outcome, ArchiveNotWrittenText));
    }
    if (fileError)
        *fileError = 0;
    if (failedFile)
        failedFile->clear();
    rs.Close();
    db.Close();
    if (path)
        *path = target;
    if (stored) {
        // As the archive holds it: make and model folders reused in another
        // letter case gave the card their spelling.
        stored->card = CardAsFiled(values, target);
        stored->file = {target, true, file, 0};
    }
    return true;
}

AltroF1::AltroF1(QWidget* parent) : TavoDialog(Name, parent)
{
    S.DialogResult = 2;
    setModal(true);
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(Txt(670));
    setFixedSize(Tw(11790), Tw(4770));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Scheda = new QGroupBox(Txt(310), this);
    Scheda->setObjectName("Scheda");
    Place(Scheda, 120, 120, 11535, 3375);

    struct BoxPlace {
        int left, top, width, height;
    };
    const BoxPlace places[9] = {
        {1800, 360, 3135, 285},  {8160, 360, 3135, 285},  {1800, 1080, 855, 285},
        {8160, 1080, 3135, 285}, {1800, 1440, 3135, 285}, {8160, 1440, 3135, 285},
        {1800, 1800, 3135, 285}, {1800, 2400, 9495, 765}, {8160, 1800, 2175, 285},
    };
    for (int i = 0; i < 9; ++i) {
        const BoxPlace& p = places[i];
        LabScheda[i] = new QLabel(Txt(kVehicleCardCaption[i]), Scheda);
        LabScheda[i]->setObjectName(QStringLiteral("LabScheda(%1)").arg(i));
        LabScheda[i]->setTextFormat(Qt::PlainText);
        LabScheda[i]->setAlignment(Qt::AlignRight | Qt::AlignTop);
        auto* box = new QLineEdit(Scheda);
        box->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        box->setMaxLength(kVehicleCardLength[i]);
        if (i < 2)
            look::LockReadOnly(box); // make and model stay those of the opened vehicle
        box->setContextMenuPolicy(Qt::NoContextMenu);
        ShowTextFromStart(box);
        Place(box, p.left, p.top, p.width, p.height);
        Inf_Scheda[i] = box;
    }
    cardBoxes_.Attach(this, Inf_Scheda, kVehicleCardLength);
    cardBoxes_.LockedKeepText = true;
    // The notes: typed over several lines that wrap, kept as one line.
    Inf_Scheda[7]->setObjectName("Inf_Scheda(7)Value");
    Inf_Scheda[7]->hide();
    Inf_Scheda[7]->setFocusPolicy(Qt::NoFocus);
    Notes = new QPlainTextEdit(Scheda);
    Notes->setObjectName("Inf_Scheda(7)");
    Notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Notes->setTabChangesFocus(true);
    Notes->setContextMenuPolicy(Qt::NoContextMenu);
    cardBoxes_.TypeIn(7, Notes);
    Place(Notes, places[7].left, places[7].top, places[7].width, places[7].height);
    connect(Notes, &QPlainTextEdit::textChanged, this, [this] { notesTyped(); });
    connect(Inf_Scheda[7], &QLineEdit::textChanged, this, [this] { notesStored(); });
    T_E = new QLabel(Scheda);
    T_E->setObjectName("T_E");
    Place(T_E, 10560, 1800, 735, 285);
    layoutCard();
    // Tab walks the card in its order, the notes in their place.
    for (int i = 0; i < 8; ++i)
        setTabOrder(i == 7 ? static_cast<QWidget*>(Notes) : Inf_Scheda[i],
                    i + 1 == 7 ? static_cast<QWidget*>(Notes) : Inf_Scheda[i + 1]);

    CreateStatusLabel();
    Place(Segnalazione, 120, 3720, 11565, 375);

    auto button = [this](const char* name, int face, int left) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        SetButtonFaces(b, face, face + 1);
        b->setAutoDefault(false);
        b->setDefault(false);
        Place(b, left, 4200, 1815, 375);
        return b;
    };
    TastoConferma = button("TastoConferma", 107, 3000);
    TastoCancel = button("TastoCancel", 121, 6840);
    connect(TastoConferma, &QPushButton::clicked, this, [this] { TastoConferma_Click(); });
    connect(TastoCancel, &QPushButton::clicked, this, [this] { TastoCancel_Click(); });
    cardBoxes_.SetButton(TastoConferma);
    setTabOrder(Inf_Scheda[8], TastoConferma);
    setTabOrder(TastoConferma, TastoCancel);
    // The first box the technician can type in: the year (make and model
    // are locked).
    Inf_Scheda[2]->setFocus();
}

void AltroF1::layoutCard()
{
    // Left column: captions from the frame's edge to their boxes, which move
    // right when a caption needs it; right column: captions from the left
    // column's boxes to their own. A caption that is still too wide (a
    // narrow screen font) wraps onto a second line.
    const QFontMetrics fm(LabScheda[0]->font());
    const int gap = 4;
    const int leftColumn[] = {0, 2, 4, 6, 7};
    const int rightColumn[] = {1, 3, 5, 8};
    int leftWidth = 0;
    for (int i : leftColumn)
        leftWidth = std::max(leftWidth, fm.horizontalAdvance(LabScheda[i]->text()) + 2);
    const int leftBoxes = std::max(Inf_Scheda[0]->x(), gap + leftWidth + gap);
    const int shift = leftBoxes - Inf_Scheda[0]->x();
    for (int i : leftColumn) {
        QWidget* box = i == 7 ? static_cast<QWidget*>(Notes) : Inf_Scheda[i];
        // The notes keep their right edge; the others their width.
        box->setGeometry(leftBoxes, box->y(), box->width() - (i == 7 ? shift : 0), box->height());
        LabScheda[i]->setGeometry(gap, box->y() + 3, leftBoxes - 2 * gap, box->height() - 3);
    }
    int leftEnd = 0;
    for (int i : {0, 2, 4, 6})
        leftEnd = std::max(leftEnd, Inf_Scheda[i]->geometry().right() + 1);
    for (int i : rightColumn) {
        QLineEdit* box = Inf_Scheda[i];
        const int from = leftEnd + 2 * gap;
        const int height = fm.horizontalAdvance(LabScheda[i]->text()) + 2 > box->x() - gap - from
                               ? 2 * box->height() : box->height();
        LabScheda[i]->setWordWrap(true);
        LabScheda[i]->setGeometry(from, box->y() + 3, box->x() - gap - from, height - 3);
    }
}

void AltroF1::notesTyped()
{
    if (syncing_)
        return;
    // One line, at most the box's length, as every card keeps its notes.
    QString text = Notes->toPlainText();
    QString kept = text;
    kept.replace(QChar(u'\n'), QChar(u' ')).replace(QChar(u'\r'), QChar(u' '));
    kept.truncate(Inf_Scheda[7]->maxLength());
    if (kept != text) {
        const QSignalBlocker quiet(Notes);
        const int cursor = std::min<int>(Notes->textCursor().position(), kept.size());
        Notes->setPlainText(kept);
        QTextCursor c = Notes->textCursor();
        c.setPosition(cursor);
        Notes->setTextCursor(c);
    }
    syncing_ = true;
    Inf_Scheda[7]->setText(kept);
    syncing_ = false;
}

void AltroF1::notesStored()
{
    if (syncing_)
        return;
    // A value set from the card: shown without its padding blanks.
    QString shown = Inf_Scheda[7]->text();
    while (shown.endsWith(u' '))
        shown.chop(1);
    if (shown == Notes->toPlainText())
        return;
    syncing_ = true;
    Notes->setPlainText(shown);
    Notes->moveCursor(QTextCursor::End); // as a one-line box leaves it
    syncing_ = false;
}

std::array<QString, 9> AltroF1::Card() const
{
    std::array<QString, 9> card;
    for (int i = 0; i < 9; ++i)
        card[i] = Inf_Scheda[i]->text();
    return card;
}

void AltroF1::TastoConferma_Click()
{
    QString path;
    int refusal = 0;
    int fileError = 0;
    QString failedFile;
    QString agreedFile;
    bool stored = false;
    for (;;) {
        stored = StoreNewVehicle(Card(), Tipoee, ImageText, &path, &refusal, &fileError, &failedFile, &NewVehicle,
                                 agreedFile);
        if (stored || refusal != UnnamedFileText)
            break;
        // A file no card names where the new image goes: replaced only once
        // the technician says so.
        const std::array<QString, 9> card = Card();
        const bool agreed = UnnamedFileOverwriteAgreed(path, VehicleName(card[0], card[1], card[kPlate]));
        if (Going())
            return; // closed under the question
        if (!agreed) {
            SayText(QString());
            Inf_Scheda[kPlate]->setFocus();
            return;
        }
        agreedFile = path;
    }
    if (!stored) {
        Beep();
        const int text = refusal ? refusal : ArchiveNotWrittenText;
        if (text == CardFileAtStartText || text == CardUnsureText) {
            // The card is, or may be, stored all the same: told in a box
            // that stays until it is read, with the file and the cause.
            SayText(QString());
            Tell(NotWrittenFileText(text, failedFile, fileError), Icon::Stop, 4, 171);
            if (Going())
                return; // closed under the box
        } else if (fileError) {
            // Why nothing was stored, so that the technician knows what to
            // change; a file that could not be written with its cause.
            SayText(TextWithFittedPath(Segnalazione, Txt(text) + " %1", failedFile, fileError));
        } else {
            Say(text);
        }
        Inf_Scheda[kPlate]->setFocus();
        return;
    }
    NewImagePath = path;
    S.DialogResult = 6;
    done(QDialog::Accepted);
}

void AltroF1::TastoCancel_Click()
{
    S.DialogResult = 2;
    done(QDialog::Rejected);
}

bool AltroF1::eventFilter(QObject* watched, QEvent* event)
{
    return cardBoxes_.Filter(watched, event) || TavoDialog::eventFilter(watched, event);
}
