#include "memview/LeggoEEPROM.h"

#include "core/Commands.h"
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Windows.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "ecu/BlockTransfer.h"
#include "ecu/HexImage.h"
#include "memview/ImageFileDialog.h"
#include "memview/LabelEditor.h"
#include "memview/ModDati.h"
#include "memview/LabelMap.h"
#include "memview/ViewerState.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <set>

SHARED_STATE(SharedLink, SharedEcu, SharedViewers);

namespace {

// "The image file below has changed since it was opened here: nothing was
// saved. ..."; for an archived vehicle's image whose card changed 950
// ("This vehicle has changed in the archive ..."), the vehicle, then "Open
// its image file again ...".
constexpr int kFileChangedText = 954;
constexpr int kVehicleChangedText = 950;
constexpr int kOpenItAgainText = 956;
// "The image was not copied: this file could not be read or put in place:"
constexpr int kNotCopiedText = 957;
constexpr int kCopyInDoubtText = 962;
// "Image not copied: the values at %1 (shown as ?) are not known. Read the
// EEPROM again: %2 > %3."; a list cut short: "%1 and %2 more".
constexpr int kNotKnownText = 907;
constexpr int kMoreCellsText = 908;

QString archivePath()
{
    return AppPath("ARCHIVI/ARCHIVIO.MDB");
}

// The window's title for an image opened from, or copied to, `path`.
QString imageTitle(const QString& path)
{
    return Txt(550) + QDir::toNativeSeparators(path) + ")";
}

// Why no copy is made while cells show "?": the cells by their addresses as
// the tabs label them (a variable by its cells), as many as `line` shows
// whole, and the menu command that reads them again.
QString notKnownText(const QLabel* line, const LabelTable& table, const std::set<int>& cells)
{
    QStringList names;
    for (int cell : cells)
        names << CellRangeText(cell, std::max(1, table.NByte[size_t(cell)] + 1));
    const QString menu = StripAmpersand(Txt(536)), command = StripAmpersand(Txt(540));
    const QFontMetrics metrics(line->font());
    QString text;
    for (qsizetype shown = names.size(); shown >= 1; --shown) {
        QString list = names.mid(0, shown).join(QStringLiteral(", "));
        if (shown < names.size())
            list = Txt(kMoreCellsText).arg(list, QString::number(names.size() - shown));
        text = Txt(kNotKnownText).arg(list, menu, command);
        if (metrics.horizontalAdvance(text) <= line->contentsRect().width())
            break;
    }
    return text;
}

// The file as the viewer now reads it, and its vehicle's card.
LoadedCard noteFile(const QString& path)
{
    return NoteLoadedArchiveFile(archivePath(), "EEPROM", path);
}

} // namespace

LoadedCardCheck CheckEepromFileRead()
{
    const LoadedCard& read = S.EepromFileRead;
    if (read.file.path != S.ImageFile) {
        // Not the image on show: nothing to compare it with.
        LoadedCardCheck check;
        check.error = files::kFileErrorOther;
        check.failedFile = S.ImageFile;
        return check;
    }
    return CheckLoadedArchiveFile(archivePath(), "EEPROM", read);
}

QString EepromFileChangedText(const LoadedCardCheck& check)
{
    const LoadedCard& read = S.EepromFileRead;
    const QString file = BoxPathLine(read.file.path);
    // Only the image changed under a card as it was: the file is what changed.
    if (read.card.empty() || !check.cardChanged)
        return Txt(kFileChangedText) + "\n" + file;
    return Txt(kVehicleChangedText) + "\n" + LoadedCardVehicle(read) + "\n" + Txt(kOpenItAgainText) + "\n" + file;
}

LeggoEEPROM::LeggoEEPROM(QWidget* parent) : MemoryViewer(Name, 8310, 720, 7800, parent)
{
    Informo = new QLabel(Client);
    Informo->setObjectName("Informo");
    Informo->setTextFormat(Qt::PlainText);
    Informo->setWordWrap(true);
    look::PaintWarning(Informo);
    Informo->setGeometry(Tw(5280), Tw(120), Tw(6495 + ViewerExtraWidth), Tw(375));

    MenuP[0]->setTitle(Txt(536));
    for (int i = 0; i < 8; ++i) {
        QAction* item = MenuP[0]->addAction(Txt(537 + i));
        item->setObjectName(QStringLiteral("MenuF(%1)").arg(i));
        item->setSeparator(i == 2 || i == 4 || i == 6);
        connect(item, &QAction::triggered, this, [this, i] { MenuF_Click(i); });
        MenuF[i] = item;
    }

    copyWait_.setHandler([this] { onCopyWait(); });

    ClearLabels(S.EepromLabels);
    S.ImageFromEcu = false;
    S.ImageFile.clear();
    S.EepromFileRead = {};
    S.EepromImageSize = ImageBytes;
    LoadCommon(535);
    S.EepromLabelFile = EepromLabelFileName;
    VisualizzoInfEE(S.EepromLabelFile);
    BuildViewerPage(0);
    if (!ViewerLineOpen())
        MenuF[3]->setEnabled(false);
}

LabelTable& LeggoEEPROM::Table() const
{
    return S.EepromLabels;
}

int LeggoEEPROM::ImageSize() const
{
    return S.EepromImageSize;
}

QString LeggoEEPROM::ImagePath() const
{
    return S.ImageFile;
}

int LeggoEEPROM::ReadNotStoredText() const
{
    return 233; // "EEPROM readout: interrupted!"
}

int LeggoEEPROM::ReadCode() const
{
    return PendViewerEepromRead;
}

int LeggoEEPROM::WriteCode() const
{
    return PendViewerEepromWrite;
}

void LeggoEEPROM::VisualizzoInfEE(const QString& NomeFE)
{
    ReadLabelFile(NomeFE, S.EepromLabels, S.EepromImageSize);
}

void LeggoEEPROM::MenuF_Click(int index)
{
    switch (index) {
    case 0:
        openImage();
        break;
    case 1:
        saveImageAs();
        break;
    case 3:
        readEeprom();
        break;
    case 5:
        editLabels();
        break;
    case 7:
        UnloadWindow(this);
        break;
    default:
        break;
    }
}

void LeggoEEPROM::openImage()
{
    QString path;
    LoadedCard read;
    for (;;) {
        path = ChooseImageFile(this, false);
        if (path.isEmpty())
            return; // cancelled: nothing loaded
        // Noted before it is shown, a change of it still pending settled
        // first (the image shown is then the one that belongs to its
        // vehicle's card, and a new vehicle's image stands only now): a
        // later edit or copy goes on only while file and card stand so.
        read = noteFile(path);
        if (PathExists(path, 0))
            break;
        Ask(486, Buttons::Ok, Icon::Exclamation);
        if (Going())
            return; // closed under the notice: the dialog is not shown again
    }
    S.ImageFromEcu = false;
    Informo->setText(Txt(552));
    DiscardInput();
    S.ImageFile = path;
    S.EepromFileRead = read;
    // The file's values are known: no cell of the ECU's image is shown.
    ForgetUnknownCells();
    // The outcome of an earlier attempt does not stand for this one.
    Segnalazione->clear();
    ImageRead loaded = ImageRead::Unreadable;
    LoadImageFile(S.EepromImageSize, S.ImageFile, S.EepromLabels, &loaded);
    // The tab on show rebuilt and filled; after a refused file it shows no
    // values, so no cell can be edited into that file.
    CartellaEE_Click(ShownTab());
    if (loaded == ImageRead::Ok) {
        setWindowTitle(imageTitle(path));
    } else {
        Beep();
        Say(loaded == ImageRead::NotAnImage ? NotAnImageText : 238);
    }
}

void LeggoEEPROM::saveImageAs()
{
    if (vb::Trim(S.ImageFile).isEmpty())
        return;
    // A cell that shows "?" could not be read back after a write: the image
    // keeps what it held before, which the ECU may no longer hold, and no
    // copy may pass that off as known.
    if (!UnknownCells().empty()) {
        Beep();
        copyWait_.setEnabled(false);
        copyWaitSaid_.clear();
        SayText(notKnownText(Segnalazione, S.EepromLabels, UnknownCells()));
        return;
    }
    // A value read back into the image stands only once no late reply can
    // void it any more: till then a copy could keep a value the ECU never
    // held, and no take-back would reach it.
    if (S.ImageFromEcu) {
        if (const std::optional<qint64> left = WritesInDoubtFor(PendViewerEepromWrite)) {
            Beep();
            sayCopyWait(*left);
            return;
        }
    }
    auto notCopied = [this](const QString& file, int error) {
        Beep();
        SayText(TextWithFittedPath(Segnalazione, Txt(kNotCopiedText) + " %1", file, error));
    };
    QString target;
    for (;;) {
        target = ChooseImageFile(this, true);
        if (target.isEmpty())
            return; // cancelled: nothing copied
        // An archived vehicle's image whose change is still pending is
        // settled first, before the question: no later start puts the
        // older change over the copy, and a new vehicle's image that only
        // waited is asked about as any image there.
        int error = 0;
        QString failedFile;
        NoteLoadedArchiveFile(archivePath(), "EEPROM", target, &error, &failedFile);
        if (error) {
            DiscardInput();
            return notCopied(failedFile, error);
        }
        if (!PathExists(target, 0) || Ask(488, Buttons::YesNo, Icon::Question) == AnswerYes)
            break;
        if (Going())
            return; // closed under the question: nothing copied
    }
    DiscardInput();
    // An image opened from a file is copied only while it is what the
    // viewer shows: the file, and its vehicle's card, as read.
    if (!S.ImageFromEcu) {
        const LoadedCardCheck read = CheckEepromFileRead();
        if (read.changed()) {
            Tell(EepromFileChangedText(read), Icon::Exclamation);
            return;
        }
        if (!read.same)
            return notCopied(read.failedFile, read.error);
    }
    // The copy replaces the target only once complete; the image itself
    // chosen as the target is left as it is.
    if (const int error = files::CopyFile(S.ImageFile, target)) {
        Beep();
        // The copy not made, named, and a full disk.
        SayText(TextWithFittedPath(Segnalazione, Txt(873) + " %1", target, error));
        return;
    }
    S.ImageFile = target;
    S.EepromFileRead = noteFile(target);
    setWindowTitle(imageTitle(target));
    Segnalazione->clear();
}

void LeggoEEPROM::sayCopyWait(qint64 left)
{
    copyWaitSaid_ = Txt(kCopyInDoubtText).arg(std::max<qint64>(1, (left + 999) / 1000));
    SayText(copyWaitSaid_);
    copyWait_.setInterval(left > 0 ? int((left - 1) % 1000) + 1 : 1000);
    copyWait_.setEnabled(true);
}

void LeggoEEPROM::onCopyWait()
{
    const std::optional<qint64> left = S.ImageFromEcu ? WritesInDoubtFor(PendViewerEepromWrite) : std::nullopt;
    const QString said = Segnalazione->text();
    const bool ours = said == copyWaitSaid_;
    // What the read-back of the cell writes says gives way to the reason;
    // what else the window has said since ends the count.
    const bool readBack = said.isEmpty() || ReadBackSaysOnStatusLine(PendViewerEepromWrite);
    if (left && (ours || readBack)) {
        sayCopyWait(*left);
        return;
    }
    copyWait_.setEnabled(false);
    copyWaitSaid_.clear();
    if (ours)
        Segnalazione->clear();
}

void LeggoEEPROM::readEeprom()
{
    S.ImageFromEcu = false;
    S.EepromFileRead = {};
    Informo->clear();
    ReadStarting();
    Segnalazione->clear();
    BlockTransferHooks hooks;
    hooks.complete = [w = QPointer<LeggoEEPROM>(this)] {
        NoteImageRead(S.ImageFile);
        EndOperation(false);
        // A link lost during the read is still noticed.
        Timers().TimeOutDati.setEnabled(S.LiveDataSeen);
        if (!w)
            return;
        S.ImageFromEcu = true;
        w->Informo->setText(Txt(551));
        w->EnableReadControls(true);
        if (w->LoadAndShowImage() != ImageRead::Ok) {
            Beep();
            w->Say(238);
        }
    };
    hooks.writeFailed = ScratchWriteFailedHook();
    StartBlockRead(PendViewerEepromRead, std::move(hooks), S.EepromImageSize);
}

void LeggoEEPROM::editLabels()
{
    QPointer<LeggoEEPROM> self(this);
    OpenLabelEditor(new LabEEPROM(this));
    if (WindowGoing(self))
        return;
    activateWindow();
    VisualizzoInfEE(S.EepromLabelFile);
    CartellaEE_Click(ShownTab());
}
