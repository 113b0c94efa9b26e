/*
 * Asks what to do with a backup row in conflict with the archive: overwrite, skip or rename.
 * AskConflict shows an AltroF modally, reads its answer and corrections while the window still
 * exists, and stores the answer in S.DialogResult. The window shows the nine vehicle card boxes of
 * S.SourceRs, disabled until Rinomina enables them and swaps Yes/No/Rename for Conferma/Cancel.
 * Conferma checks the typed file name against the restore folder and, through a recordset of its
 * own, against the archive rows of the same make and model. An accepted name goes into
 * S.RestoreFile.
 */
#include "archive/AltroF.h"

#include "archive/ArchiveRows.h"
#include "core/Look.h"
#include "core/Messaggio.h"
#include "core/Paths.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "platform/System.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

SHARED_STATE(SharedApp, SharedArchive);

namespace {
// "This name cannot be used: the file below is already in the archive, but
// no card names it:"
constexpr int kUnnamedFileNameText = 987;
} // namespace

int AskConflict(int kind, ConflictCorrections* corrections)
{
    // Placed at the top-left of the primary screen's usable area, or at 0,0 when there is no
    // screen.
    QPointer<AltroF> w = new AltroF(kind);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().topLeft());
    else
        w->move(0, 0);
    // Kind 2 gets its own prompt and every other kind shares one; the constructor likewise turns
    // any other kind into 1.
    w->Say(kind == 2 ? 576 : 575);
    ExecModal(w); // closed with its restore window: the row is skipped
    int answer = kConflictSkip;
    // Answer and corrections are read only while the window exists. Corrections are read only for
    // a rename, leaving the caller's struct untouched otherwise.
    if (w) {
        answer = w->Answer();
        if (corrections && answer == kConflictRenamed)
            *corrections = w->Corrections();
        UnloadWindow(w);
    }
    S.DialogResult = answer;
    return answer;
}

AltroF::AltroF(int kind, QWidget* parent) : TavoDialog(Name, parent), kind_(kind == 2 ? 2 : 1)
{
    setModal(true);
    SetCloseBox(CloseBox::Never);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(Txt(170));

    Scheda = new QGroupBox(Txt(310), this);
    Scheda->setObjectName("Scheda");
    auto* card = new QGridLayout(Scheda);
    dao::Recordset& rs = S.SourceRs;
    for (int i = 0; i < 9; ++i) {
        LabScheda[i] = new QLabel(Txt(kVehicleCardCaption[i]), Scheda);
        LabScheda[i]->setObjectName(QStringLiteral("LabScheda(%1)").arg(i));
        auto* box = new QLineEdit(Scheda);
        box->setObjectName(QStringLiteral("Inf_Scheda(%1)").arg(i));
        const QString stored = rs.Text(kVehicleCardColumn[i]);
        // Remembers which columns were null, so Corrections can hand back null rather than empty
        // text.
        sourceNull_[i] = !rs.Value(kVehicleCardColumn[i]).isValid();
        // A stored note longer than the box is kept whole, not cut.
        box->setMaxLength(std::max(kVehicleCardLength[i], static_cast<int>(stored.size())));
        ShowTextFromStart(box);
        box->setText(stored);
        if (i < 2)
            look::LockReadOnly(box); // make and model stay those of the backup row
        box->setContextMenuPolicy(Qt::NoContextMenu);
        Inf_Scheda[i] = box;
        card->addWidget(LabScheda[i], i, 0, Qt::AlignRight);
        card->addWidget(box, i, 1);
    }
    cardBoxes_.Attach(this, Inf_Scheda, kVehicleCardLength);
    sourceFile_ = rs.Text("FILE");
    Scheda->setEnabled(false);

    auto button = [this](const char* name, int face) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        // Each face number and the next one give a button its two faces, so Rinomina and Conferma
        // share faces 151 and 152.
        SetButtonFaces(b, face, face + 1);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    TastoYes = button("TastoYes", 119);
    TastoNo = button("TastoNo", 131);
    TastoRinomina = button("TastoRinomina", 151);
    TastoConferma = button("TastoConferma", 151);
    TastoCancel = button("TastoCancel", 121);
    TastoConferma->hide();
    TastoCancel->hide();
    // Conferma is handed to the card boxes' helper; it stays hidden, with Cancel, until a rename
    // starts.
    cardBoxes_.SetButton(TastoConferma);
    connect(TastoYes, &QPushButton::clicked, this, [this] { TastoYes_Click(); });
    connect(TastoNo, &QPushButton::clicked, this, [this] { TastoNo_Click(); });
    connect(TastoRinomina, &QPushButton::clicked, this, [this] { TastoRinomina_Click(); });
    connect(TastoConferma, &QPushButton::clicked, this, [this] { TastoConferma_Click(); });
    connect(TastoCancel, &QPushButton::clicked, this, [this] { TastoCancel_Click(); });

    CreateStatusLabel();
    Segnalazione->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {TastoYes, TastoNo, TastoRinomina, TastoConferma, TastoCancel})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Scheda);
    layout->addWidget(Segnalazione);
    layout->addLayout(buttons);
}

void AltroF::close(int answer)
{
    answer_ = answer;
    // Every button ends the dialog as Accepted; the choice itself travels in answer_.
    done(QDialog::Accepted);
}

void AltroF::TastoYes_Click()
{
    close(kConflictOverwrite);
}

void AltroF::TastoNo_Click()
{
    close(kConflictSkip);
}

void AltroF::TastoRinomina_Click()
{
    // In rename mode the card is enabled and Yes, No, Rename and the status text give way to
    // Conferma and Cancel. The focus goes to the file name box, index 8.
    Scheda->setEnabled(true);
    TastoConferma->show();
    TastoCancel->show();
    Segnalazione->hide();
    TastoYes->hide();
    TastoNo->hide();
    TastoRinomina->hide();
    Inf_Scheda[8]->setFocus();
}

void AltroF::TastoCancel_Click()
{
    // The corrections of boxes 2 to 7 stay, for a rename confirmed later.
    Scheda->setEnabled(false);
    // Only the file name goes back to the row's stored name.
    Inf_Scheda[8]->setText(sourceFile_);
    TastoConferma->hide();
    TastoCancel->hide();
    Segnalazione->show();
    TastoYes->show();
    TastoNo->show();
    TastoRinomina->show();
}

void AltroF::TastoConferma_Click()
{
    if (!NameAccepted(Inf_Scheda[8]->text())) {
        // A file no card names stands under that name: nothing in the card
        // says why the name is refused, so the technician is told, the
        // vehicle the name would go to and the file named, each on a line
        // of its own (the path may have to give way in its middle, where
        // its make and model are).
        if (const QString file = unnamedFileAt(Inf_Scheda[8]->text()); !file.isEmpty()) {
            QPointer<AltroF> self = this;
            const QString vehicle = VehicleName(Inf_Scheda[0]->text(), Inf_Scheda[1]->text(), Inf_Scheda[8]->text());
            Tell(Txt(kUnnamedFileNameText) + "\n" + BoxVehicleLine(vehicle) + "\n" + BoxPathLine(file),
                 Icon::Exclamation);
            // If the window is gone or Going() holds after the message, nothing more is touched.
            if (!self || Going())
                return;
        } else {
            Beep();
        }
        Inf_Scheda[8]->setFocus();
        return;
    }
    // The accepted name becomes the restore file before the dialog closes as a rename.
    S.RestoreFile = Inf_Scheda[8]->text();
    close(kConflictRenamed);
}

ConflictCorrections AltroF::Corrections() const
{
    ConflictCorrections c;
    for (int i = 0; i < 6; ++i) {
        const QString text = Inf_Scheda[2 + i]->text();
        // Boxes 2 to 7 give values 0 to 5. Example: box 4 left empty over a null column gives a
        // null value, while the same empty box over stored empty text gives an empty string.
        c.values[i] = text.isEmpty() && sourceNull_[2 + i] ? QVariant() : QVariant(text);
    }
    return c;
}

bool AltroF::NameAccepted(const QString& text) const
{
    const QString name = vb::Trim(text);
    // The name is trimmed first, so surrounding spaces count neither for the length nor for the
    // lookups.
    if (name.isEmpty() || name.size() > kVehicleCardLength[8] || !IsSafePathComponent(name))
        return false;
    // A file of that name already in the restore folder refuses the name, whatever its letter
    // case. So does a row of this make and model naming it, or a lookup that could not be read
    // through.
    if (!S.RestoreFolder.isEmpty()
        && PathExists(ResolveCaseInsensitive(S.RestoreFolder, name + S.RestoreExtension), 0))
        return false;
    bool read = true;
    return !heldByVehicle(name, read) && read;
}

bool AltroF::heldByVehicle(const QString& name, bool& read) const
{
    // Looked up with a recordset of its own, so that ArchiveRs stays on the
    // row in conflict for a Yes given after a refused name.
    read = false;
    dao::Recordset probe;
    // A table or index that cannot be opened returns with read false, which NameAccepted takes as
    // a refusal.
    if (probe.Open(S.ArchiveDb, KindNames(kind_).table) != dao::Error::None
        || probe.SetIndex("PER_FILE") != dao::Error::None)
        return false;
    const QString make = S.SourceRs.Text("MARCA");
    const QString model = S.SourceRs.Text("MODELLO");
    read = true;
    if (!SeekFile(probe, name))
        return false;
    do {
        if (RowIsVehicle(probe, make, model))
            return true;
    } while (NextRowOfFile(probe, name));
    // The walk found no match; read stays true only if it ended without an error.
    read = probe.LastError() == dao::Error::None;
    return false;
}

QString AltroF::unnamedFileAt(const QString& text) const
{
    const QString name = vb::Trim(text);
    if (name.isEmpty() || S.RestoreFolder.isEmpty() || !IsSafePathComponent(name))
        return {};
    const QString file = ResolveCaseInsensitive(S.RestoreFolder, name + S.RestoreExtension);
    bool read = false;
    // A path comes back only for an existing file that no row of this make and model names, after
    // a complete lookup; otherwise the caller just beeps.
    if (!PathExists(file, 0) || heldByVehicle(name, read) || !read)
        return {};
    return file;
}

bool AltroF::eventFilter(QObject* watched, QEvent* event)
{
    // The card boxes' helper sees each event first; whatever it does not consume goes to the
    // dialog.
    return cardBoxes_.Filter(watched, event) || TavoDialog::eventFilter(watched, event);
}
