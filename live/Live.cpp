/*
 * Turns each live frame from the ECU into a sample and draws it. OnLiveFrame cuts raw texts from
 * fixed frame positions, ConvertSample maps them to display texts, tracks each channel's observed
 * range and pushes the sample into the history ring, and the sample then goes to the log buffer
 * and, while one runs, the recording buffer. OnLiveFrame sets SampleReady, and UpdateLiveDisplay
 * consumes it on the next refresh: it shows the values, scrolls the time axis, redraws panes whose
 * range changed and adds one point or segment per pane. ResetGraphs brings the sample pair,
 * ranges, buffers and history back to sample zero.
 */
#include "live/Live.h"

#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Ui.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "ecu/LeggoIn.h"
#include "live/Grafici.h"
#include "live/GraphDraw.h"
#include "live/History.h"
#include "live/Leds.h"
#include "live/PlotBox.h"
#include "live/Recording.h"
#include "platform/System.h"

#include <QFile>
#include <QLabel>
#include <cmath>

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive, SharedSelfCal);

namespace {

constexpr int SampleChannels = 16;
// The channel table holds one more entry than a sample: index 16 is set up by setChannel, but
// paneChannel never lets a pane plot it.
constexpr int XChannel = 16; // the sample counter, X axis of every graph
// Sized to the widths in use: display texts are right-aligned in 8 characters and raw texts in 4.
const QString BadDisplay = QStringLiteral("********");
const QString BadRaw = QStringLiteral("****");
const QString NoState = QStringLiteral("--------");

// A value as a plain decimal number: no leading zeros or blanks.
QString plainNumber(double v)
{
    // An integer-valued finite number below 1e15 goes through qint64, so 850.0 prints as "850";
    // any other value prints with up to 15 significant digits.
    if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

QString frameText(const QByteArray& frame, int position, int width)
{
    // Positions are 1-based, as in the frame layout: frameText(frame, 3, 4) takes bytes 2..5.
    return QString::fromLatin1(frame.mid(position - 1, width));
}

// RawText(0..10) of the newest sample from a frame of 30 characters.
void fillRawTexts(const QByteArray& frame)
{
    SampleRecord& s = S.CurrentSample[0];
    // A number that does not fit four characters (an exponent or a sign in the
    // field) would lose its leading digits and read as another value: it is
    // marked bad instead.
    const double revs = vb::Val(frameText(frame, 3, 4));
    const QString revsText = vb::RightAlign(plainNumber(revs), 4);
    s.RawText[0] = vb::Val(revsText) == revs ? revsText : BadRaw;
    // Frame positions of the three-character fields of channels 1..4, each right-aligned to width
    // 4.
    const int threeDigit[4] = {7, 13, 16, 19};
    for (int k = 1; k <= 4; ++k)
        s.RawText[k] = vb::RightAlign(frameText(frame, threeDigit[k - 1], 3), 4);
    s.RawText[5] = vb::RightAlign(frameText(frame, 22, 1), 4);
    s.RawText[6] = vb::RightAlign(frameText(frame, 23, 1), 4);
    s.RawText[7] = vb::RightAlign(frameText(frame, 25, 1), 4);
    s.RawText[10] = vb::RightAlign(frameText(frame, 29, 1), 4);
    // Feeding state and switch position: only their first character changes.
    for (int k : {8, 9}) {
        QString t = vb::FixedLength(s.RawText[k], 4);
        // frame[26] and frame[27] are 0-based indexes, so 1-based positions 27 and 28. FixedLength
        // guarantees t[0] exists, and the other three characters stay as the previous sample left
        // them.
        t[0] = QLatin1Char(frame[k == 8 ? 26 : 27]);
        s.RawText[k] = t;
    }
}

void startInitialReadout()
{
    CloseSideWindows();
    EnableMainControls(true);
    // Cleared before the readout starts, so the next frame does not start it again.
    S.InitialReadoutDue = false;
    StartInitialReadout();
}

// A value seen for channel k in unit system u: widen the range when it
// reaches a bound.
void trackValue(int k, int u, double v)
{
    ChannelUnits& c = S.ChannelTable[k].Units[u];
    auto recompute = [&c] { ComputeAxisRange(c.ObservedMin, c.ObservedMax, c.MarginPercent, c.Divisions, c.AxisLow, c.AxisHigh); };
    // Sample number 0 is the first sample after ResetGraphs, because ConvertSample increments it
    // only after tracking. Both extremes are seeded from this value.
    if (S.CurrentSample[0].SampleNumber == 0) {
        c.ObservedMin = v;
        c.ObservedMax = v;
        recompute();
    } else if (v <= c.ObservedMin) {
        c.ObservedMin = v;
        if (v <= c.AxisLow)
            recompute();
    } else if (v >= c.ObservedMax) {
        c.ObservedMax = v;
        if (v >= c.AxisHigh)
            recompute();
    }
}

void commitDrawnRanges()
{
    // The Drawn range is the one the panes were last drawn with. UpdateLiveDisplay redraws a pane
    // when its Axis range differs from it.
    for (ChannelRecord& ch : S.ChannelTable)
        for (ChannelUnits& u : ch.Units) {
            u.DrawnLow = u.AxisLow;
            u.DrawnHigh = u.AxisHigh;
        }
}

// The channel of pane i when it shows one the sample holds, else -1.
int paneChannel(int i)
{
    const int k = S.PaneChannels[i].Channel;
    return k >= 0 && k < SampleChannels ? k : -1;
}

// Channel k: name text 175 + 3k, unit texts 176 + 3k (physical) and 177 + 3k (ECU units).
void setChannel(int k, int maxPhys, int maxEcu, int divPhys, int divEcu, int minorPhys, int minorEcu, int margin)
{
    ChannelRecord& c = S.ChannelTable[k];
    // Channel 2, for example, takes its name from text 181 and its units from texts 182 (Units[0])
    // and 183 (Units[1]).
    c.ChannelName = vb::FixedLength(Txt(175 + 3 * k), 20);
    c.InPane = false;
    const int maxima[2] = {maxPhys, maxEcu}, divisions[2] = {divPhys, divEcu}, minor[2] = {minorPhys, minorEcu};
    for (int u = 0; u < 2; ++u) {
        ChannelUnits& units = c.Units[u];
        units.UnitText = vb::FixedLength(Txt(176 + 3 * k + u), 6);
        units.DefaultMin = 0;
        units.DefaultMax = maxima[u];
        units.Divisions = divisions[u];
        units.MinorTicks = minor[u];
        units.MarginPercent = margin;
        units.LabelFormat = QStringLiteral("#0");
    }
}

} // namespace

// ---------------------------------------------------------------- live frame

void OnLiveFrame(QByteArray& frame)
{
    // A frame shorter than 27 bytes is dropped, with the receive indicator set to 1.
    if (frame.size() < 27) {
        UpdateRxIndicator(1);
        return;
    }
    if (frame.size() != 30) {
        // A frame of any other length is padded with '0' or cut to 30 bytes. Bytes 26..28, which
        // include the two state characters that fillRawTexts reads, are then overwritten with
        // fixed characters.
        frame = (frame + QByteArray(30, '0')).left(30);
        frame[26] = '3';
        frame[27] = '1';
        frame[28] = '1';
    }

    if (S.SpecialMode != -1) {
        // The ECU has left a self-calibration procedure.
        CloseSideWindows();
        EnableMainControls(true);
        // Setting this makes the check below start the initial readout on this very frame.
        S.InitialReadoutDue = true;
        S.SpecialMode = -1;
        ResetGraphs();
    }

    // On the two early returns below, the data timeout stays off; it is turned on again only after
    // a sample has been stored.
    Timers().TimeOutDati.setEnabled(false);
    UpdateRxIndicator(0);

    if (S.InitialReadoutDue) {
        startInitialReadout();
        return;
    }
    if (S.PendingCommand != PendIdle)
        return; // the frame only proves the link is alive

    S.LiveDataSeen = true;
    fillRawTexts(frame);
    ConvertSample();
    S.SampleReady = true;

    const int last = static_cast<int>(S.LogBuffer.size()) - 1;
    // With a buffer of 100 slots, index 99 triggers a flush. If the index is still 99 after it,
    // the index drops to -1, so the sample goes into slot 0.
    if (S.LogIndex >= last) {
        FlushLogBuffer();
        if (S.LogIndex >= last) // never write past the buffer, whatever the flush did
            S.LogIndex = -1;
    }
    S.LogBuffer[++S.LogIndex] = S.CurrentSample[0];

    if (!S.RecordingPath.isEmpty()) {
        const int lastRec = static_cast<int>(S.RecordingBuffer.size()) - 1;
        if (S.RecordingIndex >= lastRec) {
            FlushRecording();
            if (S.RecordingIndex >= lastRec)
                S.RecordingIndex = -1;
        }
        // A flush that failed has ended the recording.
        if (!S.RecordingPath.isEmpty())
            S.RecordingBuffer[++S.RecordingIndex] = S.CurrentSample[0];
    }

    Timers().TimeOutDati.setEnabled(true);
}

// ------------------------------------------------ channel table and conversion

void ResetLiveState()
{
    S.ChangeoverRevs = 0;
    S.InitialReadoutDue = true;
    S.EcuIdPresent = true;
    // 1 selects the ECU units: UpdateLiveDisplay shows raw texts for any unit system other than 0.
    S.UnitSystem = 1;

    for (PaneChannel& p : S.PaneChannels)
        p = PaneChannel{-1, -1};

    S.PaneLayout = {PaneRect{2100, 120, 9855, 6975}, PaneRect{2100, 3610, 9855, 3485},
                    PaneRect{7000, 120, 4925, 3485}, PaneRect{7000, 3610, 4925, 3485}};

    //  channel  max phys/ECU  divisions  minor ticks  margin
    setChannel(0, 8000, 8000, 10, 10, 10, 10, 2);      // engine revs
    setChannel(1, 1000, 255, 10, 17, 10, 3, 2);        // lambda sensor
    setChannel(2, 5000, 255, 10, 17, 10, 3, 2);        // throttle position
    setChannel(3, 5000, 255, 10, 17, 10, 3, 2);        // gas level
    setChannel(4, 255, 255, 17, 17, 3, 3, 2);          // stepper position
    for (int k = 5; k <= 15; ++k)
        setChannel(k, 100, 255, 10, 17, 0, 3, 2);      // states and free channels
    // The time window starts at samples 0..300 in 6 divisions, that is 50 samples each.
    setChannel(XChannel, 300, 300, 6, 6, 10, 10, 1);   // sample counter

    S.RxBuffer.clear();
    S.LinkStateCount = 0;
    S.LinkState = -1;
    S.SampleReady = false;
    S.GraphsShown = false;
    S.RecordingIndex = -1;

    // This has to come after the setChannel calls, because ResetGraphs copies each unit's
    // DefaultMin and DefaultMax into its axis range.
    ResetGraphs();

    // The pending operation is the command engine's: it ends through the
    // engine (its reset, a link loss), never by a reset of the live view.
    S.SpecialMode = -1;
    S.RecordingPath.clear();
    S.MainClosing = false;
    S.EcuVariant = -1;
    S.EcuIdCode.clear();
    S.LiveDataSeen = false;
    S.EcuFamily = 0;
}

void InitConversionTable()
{
    // Raw bounds are stored as int16_t. Entries 5..15 are left as they are.
    auto set = [](int i, int rawLow, int rawHigh, float valueLow, float valueHigh) {
        ConversionEntry& e = S.ConversionTable[i];
        e.RawLow = static_cast<int16_t>(rawLow);
        e.RawHigh = static_cast<int16_t>(rawHigh);
        e.ValueLow = valueLow;
        e.ValueHigh = valueHigh;
    };
    set(0, 0, 9999, 0, 9999); // engine revs
    set(1, 0, 255, 0, 5000);  // lambda sensor (the ECU's range is set by the image decoder)
    set(2, 0, 255, 0, 5000);  // throttle position
    set(3, 0, 255, 0, 5000);  // gas level
    set(4, 0, 255, 0, 255);   // stepper position
}

QString ConvertChannel(float raw, int channel)
{
    if (channel < 0 || channel >= SampleChannels)
        return BadDisplay;
    const ConversionEntry& e = S.ConversionTable[channel];
    // The raw span is a 16-bit quantity: out of range counts as an overflow.
    const int span = int(e.RawHigh) - int(e.RawLow);
    if (span == 0 || span > 32767 || span < -32768)
        return BadDisplay;
    // Channel 1 with raw 51: 0 + 5000 × (51 − 0) / 255 = 1000, shown as "    1000".
    const double v = double(e.ValueLow) + (double(e.ValueHigh) - double(e.ValueLow)) * (double(raw) - e.RawLow) / span;
    if (!std::isfinite(v))
        return BadDisplay;
    // Every channel's label format is "#0".
    const QString t = vb::FormatInt(v);
    if (t.size() > 8) // would not fit: cutting it would show a wrong number
        return BadDisplay;
    return vb::RightAlign(t, 8);
}

void ConvertSample()
{
    SampleRecord& s = S.CurrentSample[0];
    for (int k = 0; k <= 4; ++k) {
        // Units[1] tracks the raw ECU value and Units[0] the converted value. Non-numeric raw text
        // is replaced by BadRaw and does not move the ECU range.
        if (vb::IsNumeric(s.RawText[k]))
            trackValue(k, 1, vb::Val(s.RawText[k]));
        else
            s.RawText[k] = BadRaw;

        if (vb::IsNumeric(s.RawText[k])) {
            s.DisplayText[k] = k == 0 ? vb::RightAlign(s.RawText[k], 8) // revs are shown as received
                                      : ConvertChannel(static_cast<float>(vb::Val(s.RawText[k])), k);
            trackValue(k, 0, vb::Val(s.DisplayText[k]));
        } else {
            s.DisplayText[k] = BadDisplay;
        }
    }

    // Only the last character counts: '0'..'5' picks texts 520..525, and anything else, including
    // an empty text, shows NoState.
    const QChar area = s.RawText[5].isEmpty() ? QChar() : s.RawText[5].back();
    QString areaText = NoState;
    if (area >= QLatin1Char('0') && area <= QLatin1Char('5'))
        areaText = Txt(520 + (area.unicode() - '0'));
    s.DisplayText[5] = vb::FixedLength(areaText, 8);

    const QChar pump = s.RawText[6].isEmpty() ? QChar() : s.RawText[6].back();
    QString pumpText = NoState;
    // '0' gives a blank field, '1' text 526, and any other character NoState.
    if (pump == QLatin1Char('0'))
        pumpText = QString();
    else if (pump == QLatin1Char('1'))
        pumpText = Txt(526);
    s.DisplayText[6] = vb::FixedLength(pumpText, 8);

    s.DisplayText[7] = vb::FixedLength(s.RawText[7], 8);

    ++s.SampleNumber;

    const int last = static_cast<int>(S.HistoryRing.size()) - 1;
    // Index -1 (empty ring) and the last slot both move to slot 0, so the ring wraps. An index
    // below -1 restarts at 0 too.
    S.HistoryIndex = S.HistoryIndex >= last || S.HistoryIndex < -1 ? 0 : S.HistoryIndex + 1;
    S.HistoryRing[S.HistoryIndex] = s;
}

void ComputeAxisRange(double min, double max, int margin, int divisions, int32_t& low, int32_t& high)
{
    if (divisions == 0)
        return;
    const double s = max - min;
    // Worked example with min 0, max 1000, margin 2 and 10 divisions: (40 + 1000) / 10 + 1 = 105
    // per division, span 1050, top = floor(525 + 500 + 1) = 1026, low = −24.
    const double n = static_cast<double>(vb::RoundHalfEven((2.0 * margin * (s / 100.0) + s) / divisions + 1));
    const double span = n * divisions;
    const double top = std::floor(span / 2 + (min + max) / 2 + 1);
    // When the result falls outside about ±2e9, or when divisions is 0, low and high are left
    // unchanged, which keeps the int32 casts in range.
    if (!std::isfinite(top) || std::fabs(top) > 2e9 || std::fabs(top - span) > 2e9)
        return;
    high = static_cast<int32_t>(top);
    low = static_cast<int32_t>(top - span);
}

void RerangeFromHistory()
{
    if (S.HistoryIndex < 0)
        return;
    const int last = static_cast<int>(S.HistoryRing.size()) - 1;
    // The sample number at the left edge of the visible time window.
    const double leftEdge = double(S.ChannelTable[XChannel].Units[S.UnitSystem].AxisLow) + S.ScrollOffset;
    bool first[5] = {true, true, true, true, true};

    // The walk goes backwards from the newest slot. It stops at an unused slot (number 0), at a
    // sample left of the window, or after one full lap.
    int i = S.HistoryIndex;
    do {
        const SampleRecord& r = S.HistoryRing[i];
        if (r.SampleNumber == 0 || r.SampleNumber < leftEdge)
            break;
        for (int k = 0; k <= 4; ++k) {
            ChannelUnits& phys = S.ChannelTable[k].Units[0];
            ChannelUnits& ecu = S.ChannelTable[k].Units[1];
            const bool rawNumeric = vb::IsNumeric(r.RawText[k]);
            const bool displayNumeric = vb::IsNumeric(r.DisplayText[k]);
            const double raw = rawNumeric ? vb::Val(r.RawText[k]) : 0;
            const double display = displayNumeric ? vb::Val(r.DisplayText[k]) : 0;
            // first[k] is cleared only by a numeric display value, so until then each numeric raw
            // value restarts the ECU extremes.
            if (first[k]) {
                if (rawNumeric)
                    ecu.ObservedMin = ecu.ObservedMax = raw;
                if (displayNumeric) {
                    phys.ObservedMin = phys.ObservedMax = display;
                    first[k] = false;
                }
            } else {
                if (rawNumeric) {
                    ecu.ObservedMin = std::min(ecu.ObservedMin, raw);
                    ecu.ObservedMax = std::max(ecu.ObservedMax, raw);
                }
                if (displayNumeric) {
                    phys.ObservedMin = std::min(phys.ObservedMin, display);
                    phys.ObservedMax = std::max(phys.ObservedMax, display);
                }
            }
        }
        i = i == 0 ? last : i - 1;
    } while (i != S.HistoryIndex);

    // An axis is recomputed only when the observed extremes lie outside it. With no qualifying
    // history, the extremes left by trackValue are used.
    for (int k = 0; k <= 4; ++k)
        for (ChannelUnits& c : S.ChannelTable[k].Units)
            if (c.ObservedMin < c.AxisLow || c.ObservedMax > c.AxisHigh)
                ComputeAxisRange(c.ObservedMin, c.ObservedMax, c.MarginPercent, c.Divisions, c.AxisLow, c.AxisHigh);
}

// ------------------------------------------------------ display and reset

QString ChannelCaption(int channel)
{
    if (channel < 0 || channel > XChannel)
        return QString();
    const ChannelRecord& c = S.ChannelTable[channel];
    const QString name = vb::Trim(c.ChannelName);
    // Unit system 0 takes the physical unit; any other value takes the ECU unit.
    const QString unit = vb::Trim(c.Units[S.UnitSystem == 0 ? 0 : 1].UnitText);
    return unit.isEmpty() ? name : name + " (" + unit + ")";
}

void PreparePane(PlotBox* plot, double low, double high, double left, double right, int direction,
                 const PictureClip& blank)
{
    if (!plot)
        return;
    plot->SetPicture(blank.Clip());
    double top = plot->ScaleTop, height = plot->ScaleHeight;
    // Direction 1 gives a negative height, so Y grows upwards: low 0 and high 8000 give top 8000
    // and height −8000. Any direction other than 0 or 1 keeps the plot's current vertical scale.
    if (direction == 1) {
        top = high;
        height = low - high;
    } else if (direction == 0) {
        top = low;
        height = high - low;
    }
    plot->SetScale(left, top, right - left, height);
}

void UpdateLiveDisplay()
{
    // SampleReady is cleared at the end, so each sample is drawn at most once.
    if (!S.GraphsShown || !S.SampleReady)
        return;

    ShowLedBar();
    ShowFuelState();

    const int u = S.UnitSystem == 0 ? 0 : 1;
    SampleRecord& now = S.CurrentSample[0];
    SampleRecord& before = S.CurrentSample[1];
    auto text = [u](const SampleRecord& r, int k) -> const QString& { return u == 0 ? r.DisplayText[k] : r.RawText[k]; };

    Grafici* g = LiveDataWindow();
    if (g) {
        // Slot 1 shows lambda with state text 7 appended. Slots 5 and 6 always show display text,
        // and slot 7 gets no label of its own.
        for (int k = 0; k < SampleChannels; ++k)
            if (k != 1 && k != 5 && k != 6 && k != 7)
                g->DatiMot[k]->setText(text(now, k));
        g->DatiMot[1]->setText(text(now, 1) + " " + vb::Trim(text(now, 7)));
        g->DatiMot[5]->setText(now.DisplayText[5]);
        g->DatiMot[6]->setText(now.DisplayText[6]);
    }

    // Scroll the time window by one division when the newest sample reaches its right edge.
    const ChannelUnits& x = S.ChannelTable[XChannel].Units[u];
    // With an X axis of 0..300 and offset 0, sample 300 triggers a scroll.
    if (now.SampleNumber >= double(x.AxisHigh) + S.ScrollOffset) {
        AppTimer& dataTimeout = Timers().TimeOutDati;
        const bool wasOn = dataTimeout.enabled();
        // The data timeout is off during the flush and replay, and it is turned back on only if it
        // was on before.
        dataTimeout.setEnabled(false);
        FlushLogBuffer();
        int32_t offset = S.ScrollOffset;
        // The new offset is taken only when ScrollStep returns 0.
        if (ScrollStep(now.SampleNumber, x.AxisLow, x.AxisHigh, x.Divisions, offset) == 0)
            S.ScrollOffset = offset;
        RerangeFromHistory();
        if (g)
            for (int i = 0; i < 4; ++i)
                if (paneChannel(i) >= 0) {
                    g->DrawPaneXAxis(i);
                    g->PreparePlot(i);
                    g->DrawPaneYAxis(i);
                }
        ReplayLogFile();
        // Committing here means the changed-range check below finds nothing more to redraw for
        // these panes.
        commitDrawnRanges();
        if (wasOn)
            dataTimeout.setEnabled(true);
    }

    // Redraw the panes whose range has changed.
    bool redrawn = false;
    for (int i = 0; i < 4; ++i) {
        const int k = paneChannel(i);
        if (k < 0)
            continue;
        const ChannelUnits& c = S.ChannelTable[k].Units[u];
        // The range may have been widened by trackValue in ConvertSample or by RerangeFromHistory.
        if (c.AxisLow != c.DrawnLow || c.AxisHigh != c.DrawnHigh) {
            if (g) {
                g->PreparePlot(i);
                g->DrawPaneYAxis(i);
            }
            redrawn = true;
        }
    }
    if (redrawn) {
        // The log buffer is flushed before the replay.
        FlushLogBuffer();
        ReplayLogFile();
    }
    commitDrawnRanges();

    // One point or one segment per pane.
    if (g) {
        for (int i = 0; i < 4; ++i) {
            const int k = paneChannel(i);
            if (k < 0)
                continue;
            PlotBox* plot = g->GraficoC[i];
            // X in pane coordinates is the sample number minus the scroll offset.
            const float xNow = static_cast<float>(now.SampleNumber - S.ScrollOffset);
            const float xBefore = static_cast<float>(before.SampleNumber - S.ScrollOffset);
            const QString& t = text(now, k);
            const QString& tBefore = text(before, k);
            const bool numeric = vb::IsNumeric(t);
            // A number of −1 is set only by ResetGraphs, so the first sample after a reset is
            // drawn as a lone point.
            if (before.SampleNumber == -1) {
                if (numeric)
                    plot->PSet(xNow, static_cast<float>(vb::Val(t)));
            } else if (numeric && vb::IsNumeric(tBefore)) {
                plot->Line(xBefore, static_cast<float>(vb::Val(tBefore)), xNow, static_cast<float>(vb::Val(t)));
            } else if (numeric) {
                plot->PSet(xNow, static_cast<float>(vb::Val(t)));
            }
        }
    }

    // The segment of the next sample starts from this one.
    before = now;
    S.SampleReady = false;
}

void ResetGraphs()
{
    for (const char* name : {"DATI_GRAF.GRF", "DATI_GRAFU.GRF"}) {
        // Both history files are looked up in the application folder regardless of letter case and
        // deleted if present.
        const QString path = ResolveCaseInsensitive(S.AppFolder, QString::fromLatin1(name));
        if (PathExists(path, 0))
            QFile::remove(path);
    }

    S.ScrollOffset = 0;
    S.CurrentSample[0] = SampleRecord();
    // The sentinels 0 and −1 are read by trackValue (first sample) and UpdateLiveDisplay (no
    // previous point).
    S.CurrentSample[0].SampleNumber = 0;
    S.CurrentSample[1] = SampleRecord();
    S.CurrentSample[1].SampleNumber = -1;

    S.LogIndex = -1;

    for (ChannelRecord& ch : S.ChannelTable)
        for (ChannelUnits& c : ch.Units) {
            c.AxisLow = c.DefaultMin;
            c.AxisHigh = c.DefaultMax;
            // Drawn ranges at 0..0 differ from the default axes, so the first refresh redraws
            // every pane in use.
            c.DrawnLow = 0;
            c.DrawnHigh = 0;
            c.ObservedMin = 0;
            c.ObservedMax = 0;
        }

    // Samples still buffered are flushed before the recording path is cleared.
    FlushRecording();
    S.RecordingIndex = -1;
    S.RecordingPath.clear();

    if (MainServices().StopRecording)
        MainServices().StopRecording();

    S.HistoryIndex = -1;
    for (SampleRecord& r : S.HistoryRing)
        r.SampleNumber = 0;

    if (Grafici* g = LiveDataWindow()) {
        for (int i = 0; i < 4; ++i)
            if (paneChannel(i) >= 0) {
                g->PreparePlot(i);
                g->DrawPaneXAxis(i);
                g->DrawPaneYAxis(i);
            }
        // The values shown are gone with the current sample: a silent ECU
        // must not look live.
        for (auto* value : g->DatiMot)
            if (value)
                value->setText(QString());
    }
}
