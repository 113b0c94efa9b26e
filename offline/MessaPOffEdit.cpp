// The offline editor's value boxes, page checks and saves.
#include "archive/FileTools.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "core/TabRows.h"
#include "core/Messaggio.h"
#include "core/ParamPage.h"
#include "core/ParamTypes.h"
#include "core/Vb.h"
#include "core/Windows.h"
#include "offline/AltroF1.h"
#include "core/Look.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineChecks.h"
#include "offline/OfflineDecode.h"
#include "offline/OfflineEdit.h"
#include "offline/OfflineSave.h"
#include "platform/System.h"
#include "tuning/TuningModel.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

SHARED_STATE(SharedApp, SharedEcu);

namespace {

// The families of value boxes.
enum Family {
    Lam,
    LamInf,
    LamSup,
    Cut,
    Min,
    PC,
    Pmp,
    FG,
    Freq,
    Stechio,
    Auto,
    Com,
    EMU,
    Serb,
    RCO,
    Inibiz,
};

// The value boxes of the tabs by object name: the boxes "name(first)" to
// "name(last)" show records of `family`; `signs` are the characters among
// '.' and '-' the family may take, where its record's format shows them
// ("#0", the format of every value, shows neither).
struct FamilyRow {
    const char* name;
    int first, last;
    Family family;
    const char16_t* signs;
};

constexpr FamilyRow kFamilies[] = {
    {"ValLam", 0, 4, Lam, u"."},         {"T_LamInf", 0, 15, LamInf, u"."}, {"T_LamSup", 0, 15, LamSup, u"."},
    {"ValCut", 1, 5, Cut, u".-"},        {"ValMin", 0, 4, Min, u""},        {"ValPC", 2, 5, PC, u""},
    {"ValPmp", 0, 2, Pmp, u""},          {"ValFG", 0, 1, FG, u""},          {"ValFreq", 0, 2, Freq, u"."},
    {"ValStechio", 0, 2, Stechio, u"."}, {"ValAuto", 1, 10, Auto, u"."},    {"ValCom", 0, 4, Com, u".-"},
    {"ValEMU", 1, 1, EMU, u".-"},        {"ValSerb", 0, 6, Serb, u""},      {"ValRCO", 0, 0, RCO, u""},
    {"ValInibiz", 0, 1, Inibiz, u""},
};

// The extra-full tank level never goes above a byte.
constexpr double kTankTop = 255;

// Call `use` with the record of box `index` of `family`.
template <class Use> decltype(auto) withRecord(int family, int index, Use&& use)
{
    ParamSet& p = S.OfflineParams;
    switch (family) {
    case Lam: return use(p.LambdaVars[index]);
    case LamInf: return use(p.LeanCellVars[index]);
    case LamSup: return use(p.RichCellVars[index]);
    case Cut: return use(p.CutOffVars[index]);
    case Min: return use(p.IdleVars[index]);
    case PC: return use(p.FullLoadVars[index]);
    case Pmp: return use(p.PumpVars[index]);
    case FG: return use(p.OverRevVars[index]);
    case Freq: return use(p.FrequencyVars[index]);
    case Stechio: return use(p.StoichVars[index]);
    case Auto: return use(p.SelfAdaptVars[index]);
    case Com: return use(p.SwitchoverVars[index]);
    case EMU: return use(p.LambdaEmuVars[index]);
    case Serb: return use(p.TankVars[index]);
    case RCO: return use(p.CutOffReentryVars[index]);
    default: return use(p.FullLoadInhibitVars[index]);
    }
}

// A box's next box or button, or nothing, when the next one cannot take
// the focus now.
QWidget* ready(QWidget* w)
{
    return w && w->isEnabled() && w->isVisible() ? w : nullptr;
}

void setCurrentCell(QTableWidget* grid, int row, int column)
{
    grid->setCurrentCell(row, column);
    grid->clearSelection();
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setSelected(true);
}

} // namespace

// ---------------------------------------------------------------- wiring

QList<ControlRef> MessaPOff::valueBoxRefs()
{
    QList<ControlRef> refs;
    for (const FamilyRow& row : kFamilies)
        for (int k = row.first; k <= row.last; ++k)
            refs.append({ControlName(row.name, k)});
    return refs;
}

void MessaPOff::wireEditing()
{
    const ControlBinder controls(this);
    for (const FamilyRow& row : kFamilies)
        for (int k = row.first; k <= row.last; ++k) {
            auto* box = qobject_cast<QLineEdit*>(controls.Control(ControlName(row.name, k)));
            if (!box)
                throw UnknownControl(ControlName(row.name, k) + QStringLiteral(" (a value box)"), Name);
            boxes_.insert(box, {row.family, k});
            focus_[box] = {[this, box] { Box_GotFocus(box); }, [this, box] { Box_LostFocus(box); }};
            box->installEventFilter(this);
        }

    connect(Salva, &QPushButton::clicked, this, [this] { Salva_Click(); });
    connect(Rinomina, &QPushButton::clicked, this, [this] { Rinomina_Click(); });
}

// ---------------------------------------------------------------- value boxes

const QString& MessaPOff::baselineOf(const ValueBox& b) const
{
    return withRecord(b.family, b.index, [](const auto& record) -> const QString& { return record.CurrentText; });
}

void MessaPOff::Box_GotFocus(QLineEdit* box)
{
    const ValueBox b = boxes_.value(box);
    // The pop-ups of the tab close even over a locked box.
    if (b.family == PC)
        ValPC_GotFocus(b.index);
    else if (b.family == Pmp)
        ValPmp_GotFocus(b.index);
    if (look::IsLocked(box))
        return;
    if (b.family == Lam)
        ValLam_GotFocus(b.index);
    if (b.family == Serb)
        TankTextBefore = box->text();
    ValueField::Enter(box);
}

QString MessaPOff::signsOf(const ValueBox& b) const
{
    for (const FamilyRow& row : kFamilies)
        if (row.family == b.family)
            return ValueField::SignsOf(withRecord(b.family, b.index, [](const auto& r) { return r.Format; }),
                                       QStringView(row.signs));
    return {};
}

bool MessaPOff::Box_KeyPress(QLineEdit* box, QKeyEvent* event)
{
    const ValueBox b = boxes_.value(box);
    // A locked box (or a threshold box its tab has disabled) takes no key:
    // Enter does not move on from it either.
    const bool shut = look::IsLocked(box) || ((b.family == Cut || b.family == PC) && !box->isEnabled());
    switch (ValueField::OnKey(box, event, signsOf(b))) {
    case ValueField::Key::Pass:
        return false; // a locked box is read-only
    case ValueField::Key::Refuse:
        return true;
    case ValueField::Key::Enter:
        break;
    }
    if (shut)
        return true;
    if (QWidget* next = ready(enterTarget(b)))
        next->setFocus();
    // In the changing-over and lambda-emulation boxes Enter goes on to the
    // box as well.
    return b.family != Com && b.family != EMU;
}

QWidget* MessaPOff::enterTarget(const ValueBox& b) const
{
    const int i = b.index;
    switch (b.family) {
    case Lam: return i < 4 ? ValLam[i + 1] : nullptr;
    case LamSup: return T_LamInf[i];
    case LamInf: return i < 15 ? static_cast<QWidget*>(T_LamSup[i + 1]) : ValLam[2];
    case Cut: return i < 5 ? ValCut[i + 1] : nullptr;
    case Min: return i == 2 ? static_cast<QWidget*>(BarraMin) : i < 4 ? ValMin[i + 1] : nullptr;
    case PC:
        if (i == 3)
            return PCFunz->currentIndex() != 0 ? static_cast<QWidget*>(Motor[0]) : ValPC[4];
        return i < 5 ? ValPC[i + 1] : nullptr;
    case Pmp: return i < 2 ? static_cast<QWidget*>(ValPmp[i + 1]) : TipoPomp;
    case Auto: return i < 10 ? ValAuto[i + 1] : nullptr;
    case Serb: {
        // Top to bottom: empty, full, extra-full, level 3, 2, 1, reserve.
        constexpr int next[7] = {1, 6, -1, 2, 3, 4, 5};
        return next[i] >= 0 ? ValSerb[next[i]] : nullptr;
    }
    case FG: return i < 1 ? ValFG[i + 1] : nullptr;
    case Freq: return i < 2 ? ValFreq[i + 1] : nullptr;
    case Stechio: return i < 2 ? ValStechio[i + 1] : nullptr;
    case Com: return i < 4 ? ValCom[i + 1] : nullptr;
    case Inibiz: return i < 1 ? ValInibiz[i + 1] : nullptr;
    default: return nullptr; // ValRCO(0), ValEMU(1): the only ones
    }
}

void MessaPOff::Box_LostFocus(QLineEdit* box)
{
    if (look::IsLocked(box))
        return;
    const ValueBox b = boxes_.value(box);
    ValueField::Leave(box, OfflineValueText(vb::Val(box->text())), baselineOf(b));
    boxRules(box, b);
}

void MessaPOff::boxRules(QLineEdit* box, const ValueBox& b)
{
    const QString text = box->text();
    const double value = vb::Val(text);

    // A limit of the neighbour follows the value left.
    const QString partner = tuning::ApplyCoupledLimit(S.OfflineParams, box->objectName(), value);
    if (!partner.isEmpty())
        if (QWidget* other = ControlBinder(this).Control(partner); boxes_.contains(other))
            withRecord(boxes_.value(other).family, boxes_.value(other).index,
                       [other](const auto& r) { other->setToolTip(LimitsToolTip(r.MinValue, r.MaxValue)); });

    switch (b.family) {
    case Cut:
        if (b.index == 4 || b.index == 5)
            CutVis[b.index]->setText(text);
        if (b.index == 4)
            LabTPS[0]->setText(text); // the map's first T.P.S. breakpoint is this cell
        break;
    case PC:
        if (b.index == 2 || b.index == 3)
            PCVis[b.index]->setText(text);
        if (b.index == 2)
            LabTPS[4]->setText(text); // the map's last T.P.S. breakpoint
        break;
    case FG:
        if (b.index == 0)
            LabRPM[4]->setText(text); // the map's last RPM breakpoint
        break;
    case Min:
        if (b.index == 3) {
            const int position = int(std::clamp(value, double(BarraMin->minimum()), double(BarraMin->maximum())));
            ValMin[3]->setText(OfflineValueText(position));
            BarraMin->setValue(position);
            mirrorIdleToFrequency();
        }
        break;
    case Freq:
        if (b.index == 2)
            mirrorFrequencyToIdle();
        break;
    case Serb:
        tankRules(box, b.index);
        break;
    default:
        break;
    }
}

void MessaPOff::tankRules(QLineEdit* box, int index)
{
    std::array<QString, 7> levels;
    for (int k = 0; k < 7; ++k)
        levels[k] = ValSerb[k]->text();
    const double value = vb::Val(box->text());
    if (index <= 1) {
        if (value == vb::Val(TankTextBefore))
            return;
        const std::array<QString, 7> now = offline::RecomputedTankLevels(levels, kTankTop);
        for (int k = 2; k < 7; ++k) {
            ValSerb[k]->setText(now[k]);
            look::SetBackColor(ValSerb[k], look::Red);
        }
        return;
    }
    if (!offline::TankLevelInBounds(index, value, levels, S.OfflineParams.TankVars[6].MaxValue))
        box->setText(TankTextBefore);
}

// The idle tab shows the control frequency at idle as a position 1..10,
// the control-frequency tab as the stored number: one cell, one value.
void MessaPOff::mirrorIdleToFrequency()
{
    if (decoding_ || mirroring_)
        return;
    const double raw = offline::IdleRawOfPosition(vb::Val(ValMin[3]->text()), S.OfflineParams.IdleVars[3]);
    const QString text = OfflineValueText(raw);
    if (vb::Val(text) == vb::Val(ValFreq[2]->text()))
        return;
    ValFreq[2]->setText(text);
    if (vb::Val(text) != vb::Val(S.OfflineParams.FrequencyVars[2].CurrentText))
        look::SetBackColor(ValFreq[2], look::Red);
}

void MessaPOff::mirrorFrequencyToIdle()
{
    if (decoding_ || mirroring_)
        return;
    const int position = offline::IdlePositionOfRaw(vb::Val(ValFreq[2]->text()), S.OfflineParams.IdleVars[3]);
    if (position == int(vb::Val(ValMin[3]->text())))
        return;
    mirroring_ = true;
    BarraMin->setValue(position);
    ValMin[3]->setText(OfflineValueText(position));
    mirroring_ = false;
    if (position != vb::Val(S.OfflineParams.IdleVars[3].CurrentText))
        look::SetBackColor(ValMin[3], look::Red);
}

void MessaPOff::CommitFocusedBox()
{
    QWidget* w = focusWidget();
    if (!w || w->window() != this)
        return;
    const FocusHandlers* h = handlersOf(w);
    if (!h)
        return;
    if (h->lost)
        h->lost();
    // A box keeps the focus: it is entered again.
    if (h->got && qobject_cast<QLineEdit*>(w))
        h->got();
}

// ---------------------------------------------------------------- checks

OfflineDecoding MessaPOff::ControlValues() const
{
    OfflineDecoding c;
    c.ImageClass = ImageClass;
    c.ImageLight = ImageLight;
    c.EditAllowed = OfflineEditAllowed(ImageClass);
    c.HasMap = ImageClass != 0;
    const ControlBinder controls(const_cast<MessaPOff*>(this));
    for (const auto& field : OfflineBoxes(c))
        field.Value.Text = controls.Text(field.Control);
    c.LabRPM[0].Text = LabRPM[0]->text(); // the axis's fixed origin
    for (const auto& field : OfflineLists(c))
        field.Value = int(controls.Value(field.Control));
    for (const auto& field : OfflineCells(c))
        field.Value = controls.Text(field.Control);
    return c;
}

void MessaPOff::applyStop(const offline::OfflineStop& stop)
{
    Cartelle->setCurrentIndex(stop.Tab);
    if (stop.ShowPanel)
        SoglieLam_Click();
    const ControlBinder controls(this);
    for (const ControlRef& at : stop.Cells) {
        QTableWidget* grid = controls.Grid(at.name);
        if (!grid)
            throw UnknownControl(at.name + QStringLiteral(" (a grid)"), Name);
        if (grid == Giri_TPS)
            Giri_Click(0);
        else if (grid == Giri_STEP)
            Motor_Click(0);
        else
            GiriP_Click();
        setCurrentCell(grid, at.row, at.column);
    }
    if (!stop.Focus.name.isEmpty()) {
        // A field its tab hides or disables now leaves the focus on the tabs.
        QWidget* field = controls.Control(stop.Focus.name);
        if (field->isEnabled() && field->isVisibleTo(this))
            field->setFocus();
        else
            Cartelle->setFocus();
    }
    Say(stop.TextId);
}

bool MessaPOff::checkResult(const std::optional<offline::OfflineStop>& stop)
{
    SayText(QString());
    if (!stop)
        return true;
    applyStop(*stop);
    return false;
}

bool MessaPOff::CtrlLambdaOff(int tipoM)
{
    return checkResult(offline::CtrlLambdaOff(ControlValues(), S.OfflineParams, ImageClass, tipoM));
}

bool MessaPOff::CtrlCutOffOff()
{
    return checkResult(offline::CtrlCutOffOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlMinimoOff()
{
    return checkResult(offline::CtrlMinimoOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlPienoCaricoOff()
{
    return checkResult(offline::CtrlPienoCaricoOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlPompataOff()
{
    return checkResult(offline::CtrlPompataOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlFuoriGiriOff()
{
    return checkResult(offline::CtrlFuoriGiriOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlFreqOff()
{
    return checkResult(offline::CtrlFreqOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlStechioOff()
{
    return checkResult(offline::CtrlStechioOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlAutoAOff()
{
    return checkResult(offline::CtrlAutoAOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlCommutazioneOff()
{
    return checkResult(offline::CtrlCommutazioneOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlTPSOff()
{
    return checkResult(offline::CtrlTPSOff(ControlValues()));
}

bool MessaPOff::CtrlEmuLambdaOff()
{
    return checkResult(offline::CtrlEmuLambdaOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlSerbatoioOff()
{
    return checkResult(offline::CtrlSerbatoioOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlRienCOOff()
{
    return checkResult(offline::CtrlRienCOOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::CtrlInibizOff()
{
    return checkResult(offline::CtrlInibizOff(ControlValues(), S.OfflineParams));
}

bool MessaPOff::runPageChecks()
{
    return checkResult(
        offline::RunOfflineChecks(ControlValues(), S.OfflineParams, ImageClass, S.EditionZed, S.EditionOem));
}

// ---------------------------------------------------------------- saving

void MessaPOff::Salva_Click()
{
    CommitFocusedBox();
    saveImage();
}

// False when the save stopped with a message (a check, a value that does
// not fit, a file that could not be written); a refused save (an OEM image,
// the LUMA edition) changes nothing and shows nothing.
bool MessaPOff::saveImage()
{
    if (ImageClass == 2 || S.EditionLuma)
        return true;
    if (!runPageChecks())
        return false;
    const offline::OfflineEncoding encoding = offline::EncodeOfflineImage(
        ImageText, ControlValues(), S.OfflineParams, ImageClass, S.EditionZed, S.EditionOem);
    if (encoding.Stop) {
        applyStop(*encoding.Stop);
        return false;
    }
    if (const int error = offline::StoreOfflineImage(encoding.Image, ImagePath)) {
        Beep();
        Say(RunErrorText(error, 485));
        return false;
    }
    ImageText = encoding.Image;
    offline::TakeSavedTexts(encoding, S.OfflineParams);
    if (ImageClass == 1 && ScelgoMAP->currentIndex() == 0) {
        T_LamInf[0]->setText(OfflineValueText(vb::Val(ValLam[0]->text())));
        T_LamSup[0]->setText(OfflineValueText(vb::Val(ValLam[1]->text())));
    }
    paintSavedWhite();
    tellSaved();
    return true;
}

void MessaPOff::tellSaved()
{
    QPointer<QWidget> before = focusWidget();
    Ask(661, Buttons::Ok, Icon::Information);
    if (Going())
        return; // closed under the notice
    // The message box leaves the focus where it was, or on the tabs.
    activateWindow();
    if (before && before->isVisible() && before->isEnabled() && isAncestorOf(before))
        before->setFocus();
    else if (Cartelle->isVisible())
        Cartelle->setFocus();
}

void MessaPOff::paintSavedWhite()
{
    auto white = [](QWidget* w) {
        if (w && !look::IsLocked(w))
            look::SetBackColor(w, look::White);
    };
    const bool map = ImageClass == 1;
    for (auto it = boxes_.constBegin(); it != boxes_.constEnd(); ++it) {
        const int f = it.value().family;
        if (!map && (f == LamInf || f == LamSup))
            continue;
        white(const_cast<QWidget*>(static_cast<const QWidget*>(it.key())));
    }
    if (map) {
        for (int k = 1; k <= 3; ++k) {
            white(LabTPS[k]);
            white(LabRPM[k]);
        }
        white(ScelgoMAP);
    }
    for (QComboBox* combo : {StepCut, PCConf, PCFunz, TipoPomp, TipoAA, ConfR, TipoTPS, Adatta})
        white(combo);
}

void MessaPOff::Rinomina_Click()
{
    CommitFocusedBox();
    QPointer<QWidget> before = focusWidget();
    // An untouched image is stored as it is: the new vehicle's file is a
    // copy and nothing needs checking (an image read from an ECU may well
    // hold values that the page checks refuse). When the save that follows
    // would write changes, they are checked before a new vehicle is made
    // for them, so that a refused save-as leaves nothing behind.
    bool untouched = false;
    if (ImageClass != 2) {
        const OfflineDecoding shown = ControlValues();
        const offline::OfflineEncoding encoding = offline::EncodeOfflineImage(
            ImageText, shown, S.OfflineParams, ImageClass, S.EditionZed, S.EditionOem);
        untouched = encoding.Changed == 0 && !encoding.Stop;
        if (!untouched && !S.EditionLuma) {
            if (!runPageChecks())
                return;
            if (encoding.Stop) {
                applyStop(*encoding.Stop);
                return;
            }
        }
    }

    QPointer<AltroF1> dialog = new AltroF1(this);
    for (int i = 0; i < 9; ++i) {
        QLineEdit* box = dialog->Inf_Scheda[i];
        const QString text = Inf_Scheda[i]->text();
        box->setMaxLength(std::max(kNewCardLength[i], int(text.size())));
        box->setText(text);
    }
    dialog->Tipoee = CardTipoee;
    dialog->ImageText = ImageText;
    if (!RunModal(dialog) || !dialog)
        return; // the editor is being closed: nothing saved
    const bool confirmed = S.DialogResult == 6;
    const QString path = dialog->NewImagePath;
    const std::array<QString, 9> card = dialog->Card();
    UnloadWindow(dialog);

    if (confirmed) {
        LabF->setText(path);
        ImagePath = LabF->text();
        for (int i = 0; i < 9; ++i)
            Inf_Scheda[i]->setText(StoredCardValue(card[i], kNewCardLength[i]));
        bool saved = true;
        if (untouched)
            tellSaved(); // the copy is the save
        else
            saved = saveImage();
        if (Going())
            return; // closed under a notice of the save
        const QString failure = Segnalazione->text();
        FillVehicleList();
        if (!saved)
            SayText(failure);
    }
    activateWindow();
    if (before && before->isVisible() && before->isEnabled() && isAncestorOf(before))
        before->setFocus();
    else if (Cartelle->isVisible())
        Cartelle->setFocus();
}
