#include "memview/ModDati.h"

#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/Settlement.h"
#include "core/Replies.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecu/HexImage.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/Viewer.h"
#include "memview/ViewerState.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

SHARED_STATE(SharedLink, SharedEcu, SharedViewers);

namespace {

// A write the ECU refused.
constexpr int kRefusedText = 927;

// The write on the line: what the acknowledgement patches into the image.
struct CellWrite {
    bool active = false;
    char memory = 'F';
    int cell = 0;
    QString text;
    int mode = 0;
};

CellWrite& pendingWrite()
{
    static CellWrite write;
    return write;
}

MemoryViewer* viewerOf(char memory)
{
    if (memory == 'R')
        return FindWindow<LeggoRAM>();
    return FindWindow<LeggoEEPROM>();
}

// What each byte of an image file last took as the ECU's, and when: a
// write's acknowledgement, a read-back's value or a read of the whole
// memory, each filing with a number of its own. A take-back restores only
// the bytes its own filing still holds, so that a later read or write is
// never undone, even where it found the same value; and a read that went
// out after a write went out tells what the ECU holds after it, which a
// read-back of that write that fails does not turn into "?". A read-back's
// value is filed with the time its read went out, however late its reply
// came (ReadAfter, core/Settlement.h).
struct Filing {
    quint64 id = 0;
    // On the line's clock: when the read went out (a read of the whole
    // memory: when it ended, as no write goes out while it runs); a write's
    // answer: when it came.
    qint64 at = -1;
    bool read = false; // a value read from the ECU, not a write's answer
};

std::map<QString, std::vector<Filing>>& filings()
{
    static std::map<QString, std::vector<Filing>> byFile;
    return byFile;
}

Filing& filingOf(const QString& path, int byte)
{
    std::vector<Filing>& bytes = filings()[path];
    if (bytes.size() < size_t(ImageBytes))
        bytes.resize(ImageBytes);
    return bytes[size_t(byte)];
}

Filing newFiling(bool read, qint64 at)
{
    static quint64 last = 0;
    return {++last, at, read};
}

void noteFiled(const QString& path, int from, int count, bool read)
{
    const Filing f = newFiling(read, LineNow());
    for (int k = std::max(0, from); k < std::min(ImageBytes, from + count); ++k)
        filingOf(path, k) = f;
}

// True when every byte of `from`..`count` took the value of a read that went
// out after a write that went out at `sentAt`.
bool readSince(const QString& path, int from, int count, qint64 sentAt)
{
    if (path.isEmpty() || from < 0 || count <= 0 || from + count > ImageBytes)
        return false;
    for (int k = from; k < from + count; ++k) {
        const Filing& f = filingOf(path, k);
        if (!f.read || !ReadAfter(f.at, sentAt))
            return false;
    }
    return true;
}

ViewerBoxLookup boxesOf(MemoryViewer* viewer)
{
    return [v = QPointer<MemoryViewer>(viewer)](int tab, int index) -> QLineEdit* {
        return v ? v->ValueBox(tab, index) : nullptr;
    };
}

// The acknowledgement of a one-cell write.
void cellWriteReply(char memory, const QByteArray& frame)
{
    const CellWrite write = pendingWrite();
    EndOperation(false);
    MemoryViewer* viewer = viewerOf(memory);
    if (IsGoodAck(frame)) {
        if (write.active && write.memory == memory) {
            LabelTable& table = memory == 'R' ? S.RamLabels : S.EepromLabels;
            const QString path = memory == 'R' ? AppPath(ViewerRamImageName) : S.ImageFile;
            // The ECU holds the new value already: an image that cannot take
            // it must not pass for up to date.
            int fileError = 0;
            const bool patched = PatchImageValue(path, write.cell, write.text, write.mode, boxesOf(viewer), table, &fileError);
            if (patched)
                noteFiled(path, write.cell, std::max(1, int(table.NByte[write.cell])), false);
            if (!patched) {
                Beep();
                // The image file the write stopped at, with the cause.
                if (viewer && fileError)
                    viewer->SayText(TextWithFittedPath(viewer->Segnalazione, Txt(730) + " %1", path, fileError));
                else if (viewer)
                    viewer->Say(730);
            } else if (viewer) {
                // An earlier write's failure no longer holds, nor an unknown
                // value of the cell.
                viewer->Segnalazione->clear();
                viewer->SetCellUnknown(write.cell, false);
            }
        }
    } else if (viewer) {
        viewer->Say(kRefusedText);
    }
    CellWriteEnded();
}

// What a settlement filed in an image file, taken back: a read-back voided
// since is no proof. Each byte it changed gets back what it held before,
// with that filing, only where its own filing still stands (a later read or
// write since is never undone); the viewer shows it where it shows that
// file.
std::function<void()> takeBackFiled(char memory, const QString& path, const QByteArray& before, const QByteArray& after,
                                    const std::map<int, std::pair<Filing, Filing>>& filed)
{
    return [memory, path, before, after, filed] {
        QByteArray image;
        if (ReadImageFile(path, &image) != ImageRead::Ok || image.size() != before.size() || image.size() != after.size())
            return;
        bool changed = false;
        for (const auto& [byte, was] : filed) {
            const qsizetype k = 2 * qsizetype(byte);
            Filing& now = filingOf(path, byte);
            if (now.id != was.second.id || image.mid(k, 2) != after.mid(k, 2))
                continue;
            image.replace(k, 2, before.mid(k, 2));
            now = was.first;
            changed = true;
        }
        if (!changed)
            return;
        int error = files::CheckReplaceable(path);
        if (error == 0)
            error = files::WriteFile(path, ImageFileText(image));
        MemoryViewer* viewer = viewerOf(memory);
        if (!viewer || WindowGoing(viewer))
            return;
        if (error != 0)
            viewer->SayText(TextWithFittedPath(viewer->Segnalazione, Txt(730) + " %1", path, error));
        else if (viewer->ImagePath() == path)
            viewer->LoadAndShowImage();
    };
}

// A cell write in doubt, read back: the image read from the ECU and the
// viewer take what the ECU holds; a cell that could not be read shows "?"
// (while the viewer shows that image: a file opened since holds known
// values) and its file keeps what it had. What was filed is taken back
// should the read be voided.
Settled settleCellWrites(char memory, const Settlement& settlement)
{
    MemoryViewer* viewer = viewerOf(memory);
    LabelTable& table = memory == 'R' ? S.RamLabels : S.EepromLabels;
    // The image the write patched: the RAM's, or the EEPROM image while it
    // is still the one read from the ECU (a file opened since is not).
    const QString path = memory == 'R' ? AppPath(ViewerRamImageName) : (S.ImageFromEcu ? S.ImageFile : QString());
    const int base = memory == 'R' ? 64 : 0;
    bool filed = true;
    int fileError = 0;
    // The file before, and as this settlement leaves it: what a take-back
    // restores, and where.
    QByteArray before;
    if (!path.isEmpty())
        ReadImageFile(path, &before);
    QByteArray after = before;
    for (const WriteReadBack& w : settlement.writes) {
        const int cell = w.address - base;
        if (cell < 0 || cell >= ImageBytes)
            continue;
        // A read of the memory since the write went out tells what it holds.
        if (!w.Known() && readSince(path, cell, w.count, w.sentAt))
            continue;
        if (viewer && !path.isEmpty())
            viewer->SetCellUnknown(cell, !w.Known());
        if (w.Known() && !path.isEmpty() && filed) {
            filed = PatchImageValue(path, cell, QString::fromLatin1(*w.held), 0, {}, table, &fileError);
            // (The digits it filed, as the table now holds them.)
            if (filed && !after.isEmpty()) {
                const QByteArray digits = vb::Trim(table.ImageValues[cell]).toLatin1();
                after.replace(2 * cell, digits.size(), digits);
            }
        }
    }
    const QString notFiled = Txt(730) + " %1";
    const bool onShow = viewer && !WindowGoing(viewer);
    if (onShow) {
        if (viewer->ImagePath() == path)
            viewer->LoadAndShowImage();
        else
            viewer->TipoVis_Click();
        // A later write's result on the status line stays; a write found
        // done ends as one the ECU acknowledged; one as its answer said
        // leaves the line as it was.
        const SettleOutcome outcome = settlement.Outcome();
        if (!filed)
            viewer->SayText(TextWithFittedPath(viewer->Segnalazione, notFiled, path, fileError));
        else if (settlement.latest && outcome == SettleOutcome::Done)
            viewer->Segnalazione->clear();
        else if (settlement.latest && outcome != SettleOutcome::AsTold)
            viewer->Say(outcome == SettleOutcome::NotRead ? kNotReadBackText : kReadBackText);
    }
    // The values as the viewer shows them now: in decimal, the numbers it
    // shows; in hexadecimal (or with no viewer left), the digits.
    ShownDigits shown;
    if (onShow && viewer->DisplayMode() == 1)
        shown = [](const QByteArray& digits) { return ImageValueDecimal(QString::fromLatin1(digits)); };
    // Each cell by its label and its address as the viewer's tabs give
    // addresses, in hex.
    QString lines = NoticeLines(SettleValueLines(
        settlement,
        [&](const WriteReadBack& w) {
            const int cell = w.address - base;
            const QString name = cell >= 0 && cell < ImageBytes ? vb::Trim(table.Nome[cell]) : QString();
            const QString where = CellsName(w.memory, w.address);
            return name.isEmpty() ? where : name + QStringLiteral(" (") + where + QLatin1Char(')');
        },
        shown));
    if (!filed)
        lines += QLatin1Char('\n') + TextWithFittedPath(MessageTextFont(), MessageTextWidth(), notFiled, path, fileError);
    if (after == before)
        return lines;
    // Each byte it changed, with the filing it replaced and its own, of the
    // time the read that found it went out: what it tells is what the ECU
    // held then, not after a write that went out since.
    const auto readAt = [&](int byte) {
        for (const WriteReadBack& w : settlement.writes)
            if (w.Known() && w.readAt >= 0 && byte >= w.address - base && byte < w.address - base + std::max(1, w.count))
                return w.readAt;
        return LineNow();
    };
    std::map<int, std::pair<Filing, Filing>> changed;
    for (int byte = 0; 2 * byte + 1 < after.size() && byte < ImageBytes; ++byte) {
        if (before.mid(2 * byte, 2) == after.mid(2 * byte, 2))
            continue;
        Filing& now = filingOf(path, byte);
        const Filing own = newFiling(true, readAt(byte));
        changed[byte] = {now, own};
        now = own;
    }
    return {lines, takeBackFiled(memory, path, before, after, changed)};
}

bool isHexLetter(QChar c)
{
    return (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

} // namespace

int DecimalValueWidth(int bytes)
{
    if (bytes < 1 || bytes > 4)
        return 11;
    const int bits = 8 * bytes;
    const QString lowest = QString::number(-(qlonglong(1) << (bits - 1)));
    const QString highest = QString::number((qlonglong(1) << bits) - 1);
    return static_cast<int>(std::max(lowest.size(), highest.size()));
}

ModDati::ModDati(QWidget* parent) : TavoDialog(Name, parent)
{
    setModal(true);
    // A title bar without a close box: Save and Quit are the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCloseBox(CloseBox::Never);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Indirizzo = new QLabel(this);
    Indirizzo->setObjectName("Indirizzo");
    Indirizzo->setTextFormat(Qt::PlainText);
    Indirizzo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Dato = new QLineEdit(this);
    Dato->setObjectName("Dato");
    Dato->setMaxLength(2);
    Dato->setContextMenuPolicy(Qt::NoContextMenu); // only typed keys reach the value
    Dato->setAcceptDrops(false);
    Dato->installEventFilter(this);
    LabEE = new QLabel(QStringLiteral("HEX"), this);
    LabEE->setObjectName("LabEE");
    CreateStatusLabel();
    Salva = new QPushButton(this);
    Salva->setObjectName("Salva");
    SetButtonFaces(Salva, 107, 108);
    Esci = new QPushButton(this);
    Esci->setObjectName("Esci");
    SetButtonFaces(Esci, 103, 104);
    for (QPushButton* b : {Salva, Esci})
        b->setAutoDefault(false); // Enter belongs to the value box
    Memo = new QLabel(this);
    Memo->setObjectName("Memo");
    Memo->hide();
    Lungh = new QLabel(this);
    Lungh->setObjectName("Lungh");
    Lungh->setEnabled(false);
    Lungh->hide();
    connect(Salva, &QPushButton::clicked, this, [this] { Salva_Click(); });
    connect(Esci, &QPushButton::clicked, this, [this] { Esci_Click(); });

    auto* value = new QHBoxLayout;
    value->addWidget(Indirizzo);
    value->addWidget(Dato);
    value->addWidget(LabEE);
    Dato->setFixedWidth(Tw(1800));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Salva);
    buttons->addStretch();
    buttons->addWidget(Esci);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(value);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);
    setTabOrder(Dato, Salva);
    setTabOrder(Salva, Esci);
}

void ModDati::Prepare(MemoryViewer* viewer, int cell, const QString& shown)
{
    viewer_ = viewer;
    cell_ = cell;
    const bool ram = viewer->Memory() == 'R';
    Memo->setText(ram ? "R" : "F");
    setWindowTitle(Txt(ram ? 571 : 554));
    const LabelTable& table = viewer->Table();
    const int code = table.NByte[cell];
    Lungh->setText(QString::number(code));
    const int bytes = std::clamp(code + 1, 1, 4);
    if (viewer->DisplayMode() == 0) {
        Dato->setMaxLength(2 * bytes);
    } else {
        // Room for the widest value of the variable, a sign included.
        Dato->setMaxLength(DecimalValueWidth(bytes));
        LabEE->hide();
    }
    Dato->setText(shown);
    S.TransferAddress = viewer->CellAddress(cell);
    Indirizzo->setText(table.Nome[cell] + " : ");
}

bool ModDati::HexMode() const
{
    return !LabEE->isHidden();
}

void ModDati::FormatDato()
{
    const int length = Dato->maxLength();
    const QChar fill = HexMode() ? u'0' : u' ';
    Dato->setText((QString(length, fill) + vb::Trim(Dato->text())).right(length).toUpper());
}

void ModDati::Salva_Click()
{
    if (!ViewerLineOpen() || !viewer_)
        return;
    Segnalazione->clear();
    const QString text = Dato->text();
    if (vb::Trim(text).isEmpty()) {
        Beep();
        Dato->setFocus();
        return;
    }
    const int bytes = Lungh->text().toInt() + 1;
    const int mode = HexMode() ? 0 : 1;
    const QString digits = ImageValueDigits(text, mode, bytes);
    // A value that does not fit its variable, or a variable that runs past
    // the last cell, is refused: nothing may be written outside the variable.
    if (digits.isEmpty() || cell_ + bytes > viewer_->ImageSize()) {
        Beep();
        Dato->setFocus();
        return;
    }
    const bool eeprom = Memo->text() == "F";
    if (!S.ImageFromEcu) {
        if (!eeprom)
            return; // the RAM is shown only as read from the ECU
        // Only into the image the viewer shows: a file changed since it was
        // read, or whose vehicle's card changed (saved again, restored,
        // deleted), is not written over. The editor stays with the value.
        const LoadedCardCheck read = CheckEepromFileRead();
        if (read.changed()) {
            Tell(EepromFileChangedText(read), Icon::Exclamation);
            return;
        }
        int fileError = read.error;
        const QString file = read.same ? S.ImageFile : read.failedFile;
        if (!read.same
            || !PatchImageValue(S.ImageFile, cell_, text, mode, boxesOf(viewer_), S.EepromLabels, &fileError)) {
            Beep();
            if (fileError)
                sayNotUpdated(file, fileError);
            else
                Say(731);
            return;
        }
        // The file as written is what the viewer now shows.
        S.EepromFileRead.file = files::NoteLoadedFile(S.ImageFile);
        viewer_->Segnalazione->clear();
        UnloadWindow(this);
        return;
    }

    CellWrite& write = pendingWrite();
    write = {true, eeprom ? 'F' : 'R', cell_, text, mode};
    Dato->setEnabled(false);
    Salva->setEnabled(false);
    Esci->setEnabled(false);
    StartOperation(eeprom ? PendViewerEepromWrite : PendViewerRamWrite,
                   CommandFrame(eeprom ? 'I' : 'W', S.TransferAddress, bytes, digits.toLatin1()));
}

void ModDati::sayNotUpdated(const QString& file, int fileError)
{
    // The editor widens to the text; the line under it names the file and
    // the cause, its path giving way in its middle where the text above
    // ends.
    const QString text = Txt(731);
    const int room = std::max(Segnalazione->width(), QFontMetrics(Segnalazione->font()).horizontalAdvance(text));
    Segnalazione->setMinimumWidth(room);
    Segnalazione->resize(room, Segnalazione->height());
    SayText(text + "\n" + TextWithFittedPath(Segnalazione, "%1", file, fileError));
}

void ModDati::Esci_Click()
{
    UnloadWindow(this);
}

void ModDati::showEvent(QShowEvent* event)
{
    TavoDialog::showEvent(event);
    Dato->setText(vb::Trim(Dato->text()));
    Dato->setFocus();
}

bool ModDati::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Dato)
        return TavoDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        Dato->setText(vb::Trim(Dato->text()));
        break;
    case QEvent::FocusOut:
        FormatDato();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            FormatDato();
            Salva->setFocus();
            Salva_Click();
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            return false;
        default:
            break;
        }
        const QString typed = key->text();
        if (typed.isEmpty())
            return false; // moving keys, not typed characters
        const QChar c = typed.at(0);
        if (c >= u'0' && c <= u'9')
            return false;
        if (isHexLetter(c) && HexMode())
            return false;
        if (c == u' ')
            Dato->clear();
        return true; // every other character is dropped
    }
    default:
        break;
    }
    return false;
}

void CellWriteEnded()
{
    pendingWrite() = {};
    if (ModDati* editor = FindWindow<ModDati>())
        UnloadWindow(editor);
}

void RegisterCellWriteCases()
{
    RegisterFinalReply(PendViewerEepromWrite, 'i', [](const QByteArray& f) { cellWriteReply('F', f); });
    RegisterFinalReply(PendViewerRamWrite, 'w', [](const QByteArray& f) { cellWriteReply('R', f); });
    RegisterSettleCase(PendViewerEepromWrite, [](const Settlement& s) { return settleCellWrites('F', s); },
                       {.oneValue = true});
    RegisterSettleCase(PendViewerRamWrite, [](const Settlement& s) { return settleCellWrites('R', s); },
                       {.oneValue = true});
}

void ResetCellWrite()
{
    pendingWrite() = {};
    filings().clear();
}

void NoteImageRead(const QString& path)
{
    noteFiled(path, 0, ImageBytes, true);
}
