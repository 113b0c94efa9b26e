#include "settings/SelfCal.h"

#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Vb.h"
#include "core/Windows.h"
#include "platform/System.h"
#include "settings/Anomalie.h"
#include "settings/AutoTar.h"
#include "settings/CalibrationReadouts.h"
#include "settings/CalibrationTexts.h"
#include "settings/ManTar.h"

#include <QLabel>

SHARED_STATE(SharedLink, SharedEcu, SharedSelfCal);

namespace {

const QString kBlankCell(8, QLatin1Char(' '));

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters `width` from position `position` (1-based), as text.
QString field(const QByteArray& frame, int position, int width)
{
    return QString::fromLatin1(frame.mid(position - 1, width));
}

QString cell(const QString& text)
{
    return vb::RightAlign(text, 8);
}

// A T.P.S. value of a frame whose direction is inverted shows as 255 minus
// what came; otherwise the digits stand as they came.
QString tpsText(const QString& digits, bool inverted)
{
    return inverted ? vb::FormatInt(255 - vb::Val(digits)) : digits;
}

QString overlapText(const QString& digits)
{
    return vb::FormatInt(vb::Val(digits) / 120);
}

int typeOf(const QByteArray& frame)
{
    return frame.size() >= 3 && isDigit(frame.at(2)) ? frame.at(2) - '0' : -1;
}

// The first frame of a procedure abandons what the program was doing: a
// write it cuts is read back once the procedure has ended (a block of the
// memory's is told), and nothing the ECU owed is waited for any more.
void leaveLiveData()
{
    if (S.SpecialMode != -1)
        return;
    S.RxBuffer.clear();
    AbandonForSelfCalibration();
}

void enterProcedure()
{
    S.LastTpsMax = -1;
    CloseSideWindows();
    EnableMainControls(false);
}

void dropCommand()
{
    AbandonForSelfCalibration();
}

void takeReadings(const ProgressFrame& p)
{
    for (ReadingCell& c : S.SelfConfigReadings)
        c.LatestText = kBlankCell;
    S.SelfConfigCount += 1;
    for (int i = 0; i < 6; ++i)
        S.SelfConfigReadings[i].LatestText = p.cells[i];
    if (p.type == 1) {
        // While the maximum moves, the chart follows the maximum.
        ReadingCell& reading = S.SelfConfigReadings[0];
        const double max = vb::Val(S.SelfConfigReadings[2].LatestText);
        if (S.LastTpsMax > -1 && max != S.LastTpsMax)
            reading.LatestText = S.SelfConfigReadings[2].LatestText;
        S.LastTpsMax = max;
    }
    S.SelfConfigFlag = true;
}

} // namespace

// ---------------------------------------------------------------- layouts

void NormaliseTpsFrame(QByteArray& frame)
{
    if (frame.size() < 14)
        return;
    const char last = frame.back();
    QByteArray body = frame.left(frame.size() - 1).leftJustified(14, ' ', true);
    frame = body + last;
}

ProgressFrame ReadProgressFrame(const QByteArray& f)
{
    ProgressFrame p;
    p.type = typeOf(f);
    p.cells.fill(kBlankCell);
    switch (p.type) {
    case 1: {
        if (f.size() != 15)
            break;
        const bool inverted = f.at(12) == '1';
        p.cells[0] = cell(tpsText(field(f, 4, 3), inverted));
        p.cells[1] = cell(tpsText(field(f, 7, 3), inverted));
        p.cells[2] = cell(tpsText(field(f, 10, 3), inverted));
        p.cells[3] = cell(field(f, 13, 1));
        const char code = f.at(13);
        p.instruction = code == '0' ? 275 : code == '1' ? 276 : 0;
        p.complete = true;
        break;
    }
    case 2:
        if (f.size() != 10)
            break;
        p.cells[0] = cell(field(f, 4, 4));
        p.instruction = 328;
        p.complete = true;
        break;
    case 3:
        if (f.size() != 19)
            break;
        p.cells[0] = cell(field(f, 4, 4));
        p.cells[1] = cell(field(f, 8, 3));
        p.cells[2] = cell(field(f, 11, 3));
        p.cells[3] = cell(field(f, 14, 3));
        p.cells[4] = cell(field(f, 17, 1));
        p.cells[5] = cell(field(f, 18, 1));
        p.instruction = 277;
        p.complete = true;
        break;
    case 4:
        if (f.size() != 17)
            break;
        p.cells[0] = cell(field(f, 4, 4));
        p.cells[1] = cell(field(f, 8, 3));
        p.cells[2] = cell(field(f, 11, 3));
        p.cells[3] = cell(field(f, 14, 3));
        p.instruction = 277;
        p.complete = true;
        break;
    case 5: {
        if (f.size() != 19)
            break;
        const char step = f.at(3);
        p.instruction = step >= '0' && step <= '6' ? 278 + (step - '0') : 285;
        p.cells[0] = cell(field(f, 5, 4));
        p.cells[1] = cell(field(f, 9, 3));
        p.cells[2] = cell(field(f, 12, 1));
        p.cells[3] = cell(overlapText(field(f, 13, 4)));
        p.cells[4] = cell(field(f, 17, 1));
        p.cells[5] = cell(field(f, 18, 1));
        p.complete = true;
        break;
    }
    default:
        break;
    }
    return p;
}

std::vector<QString> ReadSetupValueFrame(const QByteArray& f)
{
    // Values as received or computed stand right-aligned in 4 characters;
    // codes through their texts.
    auto value = [](const QString& text) { return vb::RightAlign(text, 4); };
    switch (typeOf(f)) {
    case 1: {
        if (f.size() != 11)
            return {};
        const bool inverted = f.at(9) == '1';
        return {value(tpsText(field(f, 4, 3), inverted)), value(tpsText(field(f, 7, 3), inverted)),
                TextNormalInverted(field(f, 10, 1))};
    }
    case 2:
        if (f.size() != 10)
            return {};
        return {value(field(f, 4, 4))};
    case 3:
        if (f.size() != 12)
            return {};
        return {value(field(f, 4, 3)), value(field(f, 7, 3)), TextLambdaRange(field(f, 10, 1)),
                TextLambdaType(field(f, 11, 1))};
    case 4:
        if (f.size() != 7)
            return {};
        return {value(field(f, 4, 3))};
    case 5:
        if (f.size() != 23)
            return {};
        // Positions 20-21 carry flags that no window shows.
        return {value(field(f, 4, 3)),    value(field(f, 7, 3)),        value(field(f, 10, 4)),
                TextRelay(field(f, 14, 1)), value(overlapText(field(f, 15, 4))), TextAnalogOnOff(field(f, 19, 1)),
                TextNormalInverted(field(f, 22, 1))};
    default:
        return {};
    }
}

// ---------------------------------------------------------------- procedure state

void SwitchSpecialMode(int type)
{
    if (type == 0) {
        CloseSideWindows();
        EnableMainControls(true);
        S.SpecialMode = -1;
        S.InitialReadoutDue = true;
        S.SelfConfigFlag = false;
        Timers().TimeOutDati.setEnabled(true);
        return;
    }
    if (type >= 1 && type <= 4) {
        // From the manual setting, or from a state without a window (0, 6..9),
        // the first acquisition is entered anew.
        if (S.SpecialMode >= 5 || S.SpecialMode == 0)
            S.SpecialMode = -1;
        if (S.SpecialMode == -1)
            enterProcedure();
        if (S.SpecialMode == type)
            return;
        OpenAutoSetup(type);
        dropCommand();
        return;
    }
    if (type == 5) {
        if (S.SpecialMode != 5) {
            S.SpecialMode = -1;
            enterProcedure();
        }
        if (S.SpecialMode == 5)
            return;
        OpenManualSetup();
        dropCommand();
    }
}

// ---------------------------------------------------------------- frame handlers

void OnSelfConfigFrame(QByteArray& frame)
{
    // Only a frame of its type's form is the ECU's: anything else is line
    // noise, which must not cut what the program is doing.
    if (!IsSelfCalFrame(frame))
        return;
    const int type = typeOf(frame);
    leaveLiveData();
    SwitchSpecialMode(type);
    S.SpecialMode = type;
    AppTimer& dataTimeout = Timers().TimeOutDati;
    dataTimeout.setEnabled(false);

    // An S_OEM or OEM ECU runs its procedures with the windows and the
    // data time-out as any other, but none of its readings is taken.
    const bool readings = S.EcuVariant != 1 && S.EcuVariant != 2;
    if (type == 0) {
        S.SpecialMode = -1;
    } else if (type <= 4) {
        AutoTar* w = FindWindow<AutoTar>();
        if (w)
            w->activateWindow();
        if (type == 1)
            NormaliseTpsFrame(frame);
        const ProgressFrame p = ReadProgressFrame(frame);
        if (readings && p.complete) {
            if (w)
                w->SayText(p.instruction ? Txt(p.instruction) : QString());
            takeReadings(p);
        }
    } else if (type == 5) {
        ManTar* w = FindWindow<ManTar>();
        if (w)
            w->activateWindow();
        const ProgressFrame p = ReadProgressFrame(frame);
        if (readings && p.complete) {
            if (w)
                w->setWindowTitle(Txt(p.instruction));
            takeReadings(p);
        }
    }
    // Every progress frame, whole or not, restarts the data time-out.
    dataTimeout.setEnabled(true);
}

void OnSetupValueFrame(QByteArray& frame)
{
    if (!IsSelfCalFrame(frame))
        return;
    const int type = typeOf(frame);
    leaveLiveData();
    SwitchSpecialMode(type);
    S.SpecialMode = type;

    const std::vector<QString> texts = ReadSetupValueFrame(frame);
    if (!texts.empty()) {
        std::vector<QLabel*> labels;
        if (type <= 4) {
            if (AutoTar* w = FindWindow<AutoTar>()) {
                switch (type) {
                case 1: labels = {w->TPSTar.begin(), w->TPSTar.end()}; break;
                case 2: labels = {w->GiriTar.begin(), w->GiriTar.end()}; break;
                case 3: labels = {w->LambdaTar.begin(), w->LambdaTar.end()}; break;
                default: labels = {w->MotorinoTar.begin(), w->MotorinoTar.end()}; break;
                }
            }
        } else if (ManTar* w = FindWindow<ManTar>()) {
            labels = {w->DatiTar.begin(), w->DatiTar.end()};
        }
        for (size_t i = 0; i < labels.size() && i < texts.size(); ++i)
            labels[i]->setText(texts[i]);
    }

    // A procedure may fall silent after this frame: the data time-out must
    // run (opening the manual setting, or a sender, switched it off).
    AppTimer& dataTimeout = Timers().TimeOutDati;
    if (!dataTimeout.enabled())
        dataTimeout.setEnabled(true);
}

void RegisterSelfCalCases()
{
    RegisterFaultListCases();
    RegisterReadoutCases();
}
