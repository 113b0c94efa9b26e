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
#include "core/Widgets.h"
#include "core/Windows.h"
#include "offline/AltroF1.h"
#include "core/Look.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineChecks.h"
#include "offline/OfflineDecode.h"
#include "offline/OfflineEdit.h"
#include "offline/OfflineSave.h"
#include "platform/Files.h"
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

// The families of value boxes: which parameter array a box's record is in.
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
    TpsAxis,
    RpmAxis, // LabRPM(k) shows RpmAxisVars[k - 1]
    TpsSet,
};

// How each control of the tabs is edited: where Enter goes along its tab
// (nowhere from the last one), the signs its family may take where its
// record's format shows them ("#0", the format of every value, shows
// neither), and its record's family. The lists without a filter of their
// own keep their keys.
constexpr EditRow kEditRows[] = {
    {"ValLam", 0, "ValLam(1)", ".", 0, Lam},
    {"ValLam", 1, "ValLam(2)", ".", 0, Lam},
    {"ValLam", 2, "ValLam(3)", ".", 0, Lam},
    {"ValLam", 3, "ValLam(4)", ".", 0, Lam},
    {"ValLam", 4, nullptr, ".", 0, Lam},
    {"ScelgoMAP", -1, nullptr, "", OwnKeys},
    // The threshold map: T.P.S. 1, 2, 3, then RPM 1, 2, 3, then the cells,
    // within a cell from the rich box up to the lean box, then to the rich
    // box of the next cell.
    {"LabTPS", 0, nullptr, "", 0, TpsAxis},
    {"LabTPS", 1, "LabTPS(2)", "", 0, TpsAxis},
    {"LabTPS", 2, "LabTPS(3)", "", 0, TpsAxis},
    {"LabTPS", 3, "LabRPM(1)", "", 0, TpsAxis},
    {"LabTPS", 4, nullptr, "", 0, TpsAxis},
    {"LabRPM", 0, nullptr, "", 0, RpmAxis},
    {"LabRPM", 1, "LabRPM(2)", "", 0, RpmAxis},
    {"LabRPM", 2, "LabRPM(3)", "", 0, RpmAxis},
    {"LabRPM", 3, "T_LamInf(0)", "", 0, RpmAxis},
    {"LabRPM", 4, nullptr, "", 0, RpmAxis},
    {"T_LamInf", 0, "T_LamSup(1)", ".", 0, LamInf},   {"T_LamSup", 0, "T_LamInf(0)", ".", 0, LamSup},
    {"T_LamInf", 1, "T_LamSup(2)", ".", 0, LamInf},   {"T_LamSup", 1, "T_LamInf(1)", ".", 0, LamSup},
    {"T_LamInf", 2, "T_LamSup(3)", ".", 0, LamInf},   {"T_LamSup", 2, "T_LamInf(2)", ".", 0, LamSup},
    {"T_LamInf", 3, "T_LamSup(4)", ".", 0, LamInf},   {"T_LamSup", 3, "T_LamInf(3)", ".", 0, LamSup},
    {"T_LamInf", 4, "T_LamSup(5)", ".", 0, LamInf},   {"T_LamSup", 4, "T_LamInf(4)", ".", 0, LamSup},
    {"T_LamInf", 5, "T_LamSup(6)", ".", 0, LamInf},   {"T_LamSup", 5, "T_LamInf(5)", ".", 0, LamSup},
    {"T_LamInf", 6, "T_LamSup(7)", ".", 0, LamInf},   {"T_LamSup", 6, "T_LamInf(6)", ".", 0, LamSup},
    {"T_LamInf", 7, "T_LamSup(8)", ".", 0, LamInf},   {"T_LamSup", 7, "T_LamInf(7)", ".", 0, LamSup},
    {"T_LamInf", 8, "T_LamSup(9)", ".", 0, LamInf},   {"T_LamSup", 8, "T_LamInf(8)", ".", 0, LamSup},
    {"T_LamInf", 9, "T_LamSup(10)", ".", 0, LamInf},  {"T_LamSup", 9, "T_LamInf(9)", ".", 0, LamSup},
    {"T_LamInf", 10, "T_LamSup(11)", ".", 0, LamInf}, {"T_LamSup", 10, "T_LamInf(10)", ".", 0, LamSup},
    {"T_LamInf", 11, "T_LamSup(12)", ".", 0, LamInf}, {"T_LamSup", 11, "T_LamInf(11)", ".", 0, LamSup},
    {"T_LamInf", 12, "T_LamSup(13)", ".", 0, LamInf}, {"T_LamSup", 12, "T_LamInf(12)", ".", 0, LamSup},
    {"T_LamInf", 13, "T_LamSup(14)", ".", 0, LamInf}, {"T_LamSup", 13, "T_LamInf(13)", ".", 0, LamSup},
    {"T_LamInf", 14, "T_LamSup(15)", ".", 0, LamInf}, {"T_LamSup", 14, "T_LamInf(14)", ".", 0, LamSup},
    {"T_LamInf", 15, "ValLam(2)", ".", 0, LamInf},    {"T_LamSup", 15, "T_LamInf(15)", ".", 0, LamSup},
    // cut-off
    {"StepCut", -1, "ValCut(1)"},
    {"ValCut", 1, "ValCut(2)", ".-", 0, Cut},
    {"ValCut", 2, "ValCut(3)", ".-", 0, Cut},
    {"ValCut", 3, "ValCut(4)", ".-", 0, Cut},
    {"ValCut", 4, "ValCut(5)", ".-", 0, Cut},
    {"ValCut", 5, nullptr, ".-", 0, Cut},
    // idle: the bar between the rich value and the frequency's box
    {"ValMin", 0, "ValMin(1)", "", 0, Min},
    {"ValMin", 1, "ValMin(2)", "", 0, Min},
    {"ValMin", 2, "BarraMin", "", 0, Min},
    {"BarraMin", -1, "ValMin(3)"},
    {"ValMin", 3, "ValMin(4)", "", 0, Min},
    {"ValMin", 4, nullptr, "", 0, Min},
    // full load
    {"PCConf", -1, nullptr, "", OwnKeys},
    {"PCFunz", -1, nullptr, "", OwnKeys},
    {"ValPC", 2, "ValPC(3)", "", 0, PC},
    {"ValPC", 3, "ValPC(4)|Motor(0)", "", 0, PC},
    {"ValPC", 4, "ValPC(5)", "", 0, PC},
    {"ValPC", 5, nullptr, "", 0, PC},
    {"Giri_TPS", -1, nullptr},
    {"Giri_STEP", -1, nullptr},
    // pumping
    {"ValPmp", 0, "ValPmp(1)", "", 0, Pmp},
    {"ValPmp", 1, "ValPmp(2)", "", 0, Pmp},
    {"ValPmp", 2, "TipoPomp", "", 0, Pmp},
    {"TipoPomp", -1, "GiriP"},
    {"Pomp", -1, nullptr},
    // over-rev, frequency, stoichiometry, self-adaptivity
    {"ValFG", 0, "ValFG(1)", "", 0, FG},
    {"ValFG", 1, nullptr, "", 0, FG},
    {"ValFreq", 0, "ValFreq(1)", ".", 0, Freq},
    {"ValFreq", 1, "ValFreq(2)", ".", 0, Freq},
    {"ValFreq", 2, nullptr, ".", 0, Freq},
    {"ValStechio", 0, "ValStechio(1)", ".", 0, Stechio},
    {"ValStechio", 1, "ValStechio(2)", ".", 0, Stechio},
    {"ValStechio", 2, nullptr, ".", 0, Stechio},
    {"TipoAA", -1, "ValAuto(1)"},
    {"ValAuto", 1, "ValAuto(2)", ".", 0, Auto},
    {"ValAuto", 2, "ValAuto(3)", ".", 0, Auto},
    {"ValAuto", 3, "ValAuto(4)", ".", 0, Auto},
    {"ValAuto", 4, "ValAuto(5)", ".", 0, Auto},
    {"ValAuto", 5, "ValAuto(6)", ".", 0, Auto},
    {"ValAuto", 6, "ValAuto(7)", ".", 0, Auto},
    {"ValAuto", 7, "ValAuto(8)", ".", 0, Auto},
    {"ValAuto", 8, "ValAuto(9)", ".", 0, Auto},
    {"ValAuto", 9, "ValAuto(10)", ".", 0, Auto},
    {"ValAuto", 10, nullptr, ".", 0, Auto},
    // the settings tabs; the tank levels from the top: empty, full,
    // extra-full, level 3, 2, 1, reserve
    {"ValCom", 0, "ValCom(1)", ".-", 0, Com},
    {"ValCom", 1, "ValCom(2)", ".-", 0, Com},
    {"ValCom", 2, "ValCom(3)", ".-", 0, Com},
    {"ValCom", 3, "ValCom(4)", ".-", 0, Com},
    {"ValCom", 4, nullptr, ".-", 0, Com},
    {"TipoTPS", -1, "Adatta"},
    {"Adatta", -1, nullptr},
    {"ConfR", -1, nullptr, "", OwnKeys},
    {"ValEMU", 1, nullptr, ".-", 0, EMU},
    {"ValSerb", 0, "ValSerb(1)", "", 0, Serb},
    {"ValSerb", 1, "ValSerb(6)", "", 0, Serb},
    {"ValSerb", 2, nullptr, "", 0, Serb},
    {"ValSerb", 3, "ValSerb(2)", "", 0, Serb},
    {"ValSerb", 4, "ValSerb(3)", "", 0, Serb},
    {"ValSerb", 5, "ValSerb(4)", "", 0, Serb},
    {"ValSerb", 6, "ValSerb(5)", "", 0, Serb},
    {"ValRCO", 0, nullptr, "", 0, RCO},
    {"ValInibiz", 0, "ValInibiz(1)", "", 0, Inibiz},
    {"ValInibiz", 1, nullptr, "", 0, Inibiz},
};

// "This vehicle has changed in the archive since it was opened here:
// nothing was saved.", "The image file below has changed since it was
// opened here: nothing was saved." and "Save the changes as another
// vehicle? ..."
constexpr int kChangedSinceOpenedText = 950;
constexpr int kFileChangedSinceOpenedText = 837;
constexpr int kSaveAsAnotherText = 951;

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
    case TpsAxis: return use(p.TpsAxisVars[index]);
    case RpmAxis: return use(p.RpmAxisVars[index - 1]);
    case TpsSet: return use(p.TpsSetVars[index]);
    default: return use(p.FullLoadInhibitVars[index]);
    }
}

// The record each list shows: its index; the self-adapting T.P.S. record
// holds the character code of it.
struct ListRecord {
    const char* name;
    Family family;
    int index;
    int listBase;
};
constexpr ListRecord kListRecords[] = {
    {"ScelgoMAP", Lam, 5, 0},   {"StepCut", Cut, 0, 0},  {"PCConf", PC, 0, 0},
    {"PCFunz", PC, 1, 0},       {"TipoPomp", Pmp, 3, 0}, {"TipoAA", Auto, 0, 0},
    {"TipoTPS", TpsSet, 0, 0},  {"Adatta", TpsSet, 1, 48}, {"ConfR", EMU, 0, 0},
};
} // namespace

// ---------------------------------------------------------------- wiring

QList<ControlRef> MessaPOff::editedRefs()
{
    QList<ControlRef> refs;
    for (const EditRow& row : kEditRows) {
        refs.append({ControlName(row.name, row.index)});
        if (row.next)
            for (const QString& next : QString::fromLatin1(row.next).split(u'|'))
                refs.append({next});
    }
    return refs;
}

void MessaPOff::wireEditing()
{
    EditHooks hooks;
    hooks.record = [this](const ControlRef& c) { return recordOf(c); };
    hooks.entered = [this](const ControlRef& c) { entered(c); };
    hooks.left = [this](const ControlRef& c) {
        if (c.isCell()) {
            cellLeft(c);
            return;
        }
        const EditRow* row = editor_->RowNamed(c.name);
        if (row->record >= 0)
            boxRules(qobject_cast<QLineEdit*>(ControlBinder(this).Control(c.name)), *row);
        // (A box edited before marks no new edit: its labels follow here.)
        if (editor_->Edited(c))
            showLabelsAsSaved();
    };
    hooks.edited = [this](const ControlRef& c) {
        // The bar is the idle frequency's box on another scale; the two
        // full-load maps share one RPM column.
        if (c.name == u"BarraMin")
            editor_->MarkEdited({ControlName("ValMin", 3)});
        else if (c.isCell() && c.column == 0 && c.name != u"Pomp")
            editor_->MarkEdited({c.name == u"Giri_TPS" ? QStringLiteral("Giri_STEP") : QStringLiteral("Giri_TPS"),
                                 c.row, 0});
        if (c.name != u"ConfR" && c.name != u"TipoTPS") // (their own choice shows them, below)
            showLabelsAsSaved();
    };
    hooks.typedInCell = [this](const ControlRef& c) {
        if (c.name != u"Pomp")
            copyRpm(ControlBinder(this).Grid(c.name), c.row); // both full-load maps show one RPM column
    };
    editor_ = new PageEditor(this, kEditRows, std::move(hooks));
    // The manual-setting labels follow each choice of these lists, the
    // first and those after it, which mark no new edit.
    for (QComboBox* list : {ConfR, TipoTPS})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { showLabelsAsSaved(); });

    connect(Salva, &QPushButton::clicked, this, [this] { Salva_Click(); });
    connect(Rinomina, &QPushButton::clicked, this, [this] { Rinomina_Click(); });
}

EditRecord MessaPOff::recordOf(const ControlRef& c) const
{
    for (const ListRecord& l : kListRecords)
        if (c.name == QLatin1String(l.name))
            return withRecord(l.family, l.index,
                              [&l](const auto& r) { return EditRecord{nullptr, &r.CurrentText, double(l.listBase)}; });
    const EditRow* row = editor_->RowNamed(c.name);
    if (!row || row->record < 0 || (row->record == RpmAxis && row->index == 0))
        return {}; // a grid's cell, the bar, the fixed origin of the RPM axis
    return withRecord(row->record, row->index,
                      [](const auto& r) { return EditRecord{&r.Format, &r.CurrentText}; });
}

// ---------------------------------------------------------------- value boxes

void MessaPOff::entered(const ControlRef& c)
{
    // The pop-ups of the tab close even over a locked box.
    const EditRow* row = editor_->RowNamed(c.name);
    if (row->record == PC || c.name == u"PCConf" || c.name == u"PCFunz") {
        hideGrid(Giri_TPS);
        hideGrid(Giri_STEP);
    } else if (row->record == Pmp || c.name == u"TipoPomp") {
        hideGrid(Pomp);
    }
    auto* box = qobject_cast<QLineEdit*>(ControlBinder(this).Control(c.name));
    if (!box || look::IsLocked(box))
        return;
    if (row->record == Lam)
        B_Lam->setVisible(false);
    else if (row->record == Serb)
        TankTextBefore = box->text();
}

void MessaPOff::boxRules(QLineEdit* box, const EditRow& row)
{
    const QString text = box->text();
    const double value = vb::Val(text);
    const int family = row.record, index = row.index;

    // A limit of the neighbour follows the value left.
    const QString partner = tuning::ApplyCoupledLimit(S.OfflineParams, box->objectName(), value);
    if (!partner.isEmpty())
        if (const EditRow* other = editor_->RowNamed(partner); other && other->record >= 0)
            withRecord(other->record, other->index, [this, &partner](const auto& r) {
                ControlBinder(this).Control(partner)->setToolTip(LimitsToolTip(r.MinValue, r.MaxValue));
            });

    // The cells the threshold map shows as its end breakpoints are these.
    auto mirror = [this, &text](QLineEdit* end) {
        end->setText(text);
        editor_->MarkEdited({end->objectName()});
    };
    switch (family) {
    case Cut:
        if (index == 4 || index == 5)
            CutVis[index]->setText(text);
        if (index == 4)
            mirror(LabTPS[0]);
        break;
    case PC:
        if (index == 2 || index == 3)
            PCVis[index]->setText(text);
        if (index == 2)
            mirror(LabTPS[4]);
        break;
    case FG:
        if (index == 0)
            mirror(LabRPM[4]);
        break;
    case Min:
        if (index == 3) {
            const int position = int(std::clamp(value, double(BarraMin->minimum()), double(BarraMin->maximum())));
            ValMin[3]->setText(OfflineValueText(position));
            BarraMin->setValue(position);
            mirrorIdleToFrequency();
        }
        break;
    case Freq:
        if (index == 2)
            mirrorFrequencyToIdle();
        break;
    case Serb:
        tankRules(box, index);
        break;
    default:
        break;
    }
}

void MessaPOff::cellLeft(const ControlRef& cell)
{
    QTableWidget* grid = ControlBinder(this).Grid(cell.name);
    QTableWidgetItem* item = GridItem(grid, cell.row, cell.column);
    if (grid == Pomp && cell.column == 0) {
        // The image keeps the pumping RPM in 256ths.
        item->setText(OfflineValueText(tuning::RoundPumpRpm(vb::Val(item->text()))));
    } else if (grid != Pomp && cell.column == 0) {
        copyRpm(grid, cell.row);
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
            editor_->MarkEdited({ControlName("ValSerb", k)});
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
    editor_->MarkEdited({ControlName("ValFreq", 2)});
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
    editor_->MarkEdited({ControlName("ValMin", 3)});
    if (position != vb::Val(S.OfflineParams.IdleVars[3].CurrentText))
        look::SetBackColor(ValMin[3], look::Red);
}

// The manual-setting and first-acquisition tabs show bytes that the boxes
// and lists of other tabs edit (the reserve and full levels, the
// changing-over threshold and overlap time, the relay, the T.P.S. kind, the
// stepper reset where image byte 64 points at the first acquisition's
// stepper): they show them as the save would write them, so that the tabs
// and the printed sheet say what the window holds. It marks nothing as
// edited.
void MessaPOff::showLabelsAsSaved()
{
    if (decoding_ || ImageText.isEmpty())
        return;
    const OfflineDecoding shown = ControlValues();
    // An edit that does not fit its bytes stops the save: its bytes show as
    // read, and the other edits still show.
    QList<ControlRef> unfit;
    const auto written = [&unfit, all = edited()](const ControlRef& c) { return !unfit.contains(c) && all(c); };
    for (;;) {
        const offline::OfflineEncoding encoding = offline::EncodeOfflineImage(
            ImageText, shown, S.OfflineParams, ImageClass, S.EditionZed, S.EditionOem, written);
        if (!encoding.Stop) {
            const OfflineDecoding texts = CalibrationTexts(encoding.Image);
            const auto show = [](auto& labels, const auto& from) {
                for (size_t k = 0; k < labels.size(); ++k)
                    labels[k]->setText(from[k]);
            };
            show(TPSTar, texts.TPSTar);
            show(GiriTar, texts.GiriTar);
            show(LambdaTar, texts.LambdaTar);
            show(MotorinoTar, texts.MotorinoTar);
            show(DatiTar, texts.DatiTar);
            return;
        }
        const offline::OfflineStop& stop = *encoding.Stop;
        const ControlRef at = stop.Cells.isEmpty() ? stop.Focus : stop.Cells.front();
        if (unfit.contains(at))
            return;
        unfit.append(at);
    }
}

void MessaPOff::CommitFocusedBox()
{
    editor_->Commit();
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
    QList<ControlRef> at = stop.Cells;
    if (!stop.Focus.name.isEmpty())
        at.append(stop.Focus);
    const bool reached = editor_->ShowFault(stop.TextId, at, [this, &stop](const ControlRef& c) {
        Cartelle->setCurrentIndex(stop.Tab);
        if (stop.ShowPanel)
            SoglieLam_Click();
        if (!c.isCell())
            return;
        QTableWidget* grid = ControlBinder(this).Grid(c.name);
        if (grid == Giri_TPS)
            Giri_Click(0);
        else if (grid == Giri_STEP)
            Motor_Click(0);
        else if (grid == Pomp)
            GiriP_Click();
    });
    // A field its tab hides or disables now leaves the focus on the tabs.
    if (!reached)
        Cartelle->setFocus();
}

bool MessaPOff::checkResult(const std::optional<offline::OfflineStop>& stop)
{
    SayText(QString());
    if (!stop)
        return true;
    applyStop(*stop);
    return false;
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
        ImageText, ControlValues(), S.OfflineParams, ImageClass, S.EditionZed, S.EditionOem, edited());
    if (encoding.Stop) {
        applyStop(*encoding.Stop);
        return false;
    }
    const offline::OfflineStored stored = offline::StoreOfflineImage(encoding.Image, Opened);
    if (stored.changed()) {
        changedSinceOpened(stored.cardChanged);
        return false;
    }
    if (!stored.written) {
        Beep();
        // What was not written, the file it stopped at and the cause.
        SayText(TextWithFittedPath(Segnalazione, Txt(ArchiveNotWrittenText) + " %1", stored.failedFile, stored.error));
        return false;
    }
    takeSaved(encoding);
    return true;
}

// The vehicle's card or image changed since the editor opened it: nothing
// was written. What changed is told, the vehicle or, under a card as it
// was, its image file. The edit stays in the window; it can go to another
// vehicle, or the vehicle be opened again from the list as it now stands.
void MessaPOff::changedSinceOpened(bool cardChanged)
{
    Beep();
    const QString what = cardChanged ? Txt(kChangedSinceOpenedText) + "\n" + LoadedCardVehicle(Opened)
                                     : Txt(kFileChangedSinceOpenedText) + "\n" + BoxPathLine(Opened.file.path);
    const QString question = what + "\n" + Txt(kSaveAsAnotherText);
    if (Ask(question, Buttons::YesNo, Icon::Question) != AnswerYes || Going())
        return;
    Rinomina_Click();
}

void MessaPOff::takeSaved(const offline::OfflineEncoding& encoding)
{
    ImageText = encoding.Image;
    offline::TakeSavedTexts(encoding, S.OfflineParams);
    editor_->ClearEdits(); // what was edited is what the image now holds
    if (ImageClass == 1 && ScelgoMAP->currentIndex() == 0) {
        T_LamInf[0]->setText(OfflineValueText(vb::Val(ValLam[0]->text())));
        T_LamSup[0]->setText(OfflineValueText(vb::Val(ValLam[1]->text())));
    }
    paintSavedWhite();
    tellSaved();
}

void MessaPOff::tellSaved()
{
    QPointer<QWidget> before = focusWidget();
    Ask(661, Buttons::Ok, Icon::Information);
    if (Going())
        return; // closed under the notice
    giveFocusBack(before); // the message box leaves it where it was
}

// The window active again, the focus back on `before` when it can still
// take it, else on the tabs.
void MessaPOff::giveFocusBack(const QPointer<QWidget>& before)
{
    activateWindow();
    if (before && before->isVisible() && before->isEnabled() && isAncestorOf(before))
        before->setFocus();
    else if (Cartelle->isVisible())
        Cartelle->setFocus();
}

void MessaPOff::paintSavedWhite()
{
    const bool map = ImageClass == 1;
    const ControlBinder controls(this);
    for (const EditRow& row : kEditRows) {
        const bool mapOnly = row.record == LamInf || row.record == LamSup || row.record == TpsAxis
                             || row.record == RpmAxis || QLatin1String(row.name) == u"ScelgoMAP";
        QWidget* w = controls.Control(ControlName(row.name, row.index));
        if ((mapOnly && !map) || look::IsLocked(w) || qobject_cast<QTableWidget*>(w) || qobject_cast<QScrollBar*>(w))
            continue;
        look::SetBackColor(w, look::White);
    }
}

std::function<bool(const ControlRef&)> MessaPOff::edited() const
{
    return [this](const ControlRef& c) { return editor_->Edited(c); };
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
    //
    // The new vehicle's file is the image as the save would write it, the
    // edits in it, stored with its card in one change: a stop part-way
    // never leaves the new card with the image as it was opened.
    bool untouched = false;
    std::optional<offline::OfflineEncoding> edits;
    if (ImageClass != 2) {
        const OfflineDecoding shown = ControlValues();
        offline::OfflineEncoding encoding = offline::EncodeOfflineImage(
            ImageText, shown, S.OfflineParams, ImageClass, S.EditionZed, S.EditionOem, edited());
        untouched = encoding.Changed == 0 && !encoding.Stop;
        if (!untouched && !S.EditionLuma) {
            if (!runPageChecks())
                return;
            if (encoding.Stop) {
                applyStop(*encoding.Stop);
                return;
            }
            edits = std::move(encoding);
        }
    }

    QPointer<AltroF1> dialog = new AltroF1(this);
    for (int i = 0; i < 9; ++i) {
        QLineEdit* box = dialog->Inf_Scheda[i];
        const QString text = Inf_Scheda[i]->text();
        box->setMaxLength(std::max(kVehicleCardLength[i], int(text.size())));
        box->setText(text);
    }
    dialog->Tipoee = CardTipoee;
    dialog->ImageText = edits ? edits->Image : ImageText;
    if (!RunModal(dialog) || !dialog)
        return; // the editor is being closed: nothing saved
    const bool confirmed = S.DialogResult == 6;
    const QString path = dialog->NewImagePath;
    LoadedCard stored = dialog->NewVehicle;
    UnloadWindow(dialog);

    if (confirmed) {
        LabF->setText(path);
        ImagePath = LabF->text();
        // From now on the editor saves into the new vehicle, as stored, and
        // shows its card as the archive holds it (the spelling of a make or
        // model folder it was filed under, where that differs).
        Opened = std::move(stored);
        for (const auto& [field, value] : Opened.card)
            for (int i = 0; i < 9; ++i)
                if (qstrcmp(field, kVehicleCardColumn[i]) == 0)
                    Inf_Scheda[i]->setText(value.toString());
        // The new vehicle's file holds what the save would have written.
        // An image that may not be saved (an OEM image, the LUMA edition)
        // is stored as it was read, and the save refuses without a word.
        if (edits) {
            SayText(QString());
            takeSaved(*edits);
        } else if (untouched) {
            tellSaved(); // the copy is the save
        }
        if (Going())
            return; // closed under a notice of the save
        FillVehicleList();
    }
    giveFocusBack(before);
}
