/*
 * Drives the live-data window's lamp replica from the current sample: a four-lamp bar from field
 * 10, and a fuel-state lamp from fields 8 and 9 and the revs in field 0. The functions in leds
 * work on a Replica of colours. The others read that replica from the window's Lamp widgets with
 * readReplica, change it, and write it back with writeReplica, both of which accept a closed
 * window. DisplayText[10] and DisplayText[9] of the current sample are the shared state:
 * ShowLedBar and ShowFuelState write them, and the two blink ticks read them. Bar state "8"
 * thereby hands the fuel lamp to the bar's animation.
 */
#include "live/Leds.h"

#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "live/Grafici.h"

#include <QPainter>
#include <QtMath>

SHARED_STATE(SharedEcu, SharedLive);

namespace leds {

namespace {

bool isGreen(const QColor& c)
{
    // Colours compare by RGB only, so alpha is ignored.
    return c.rgb() == Green.rgb();
}
bool isWhite(const QColor& c)
{
    return c.rgb() == White.rgb();
}

// A character as a whole number; one that is no digit counts 0.
int digitValue(QChar c)
{
    // Only ASCII digits count; a digit of another script, which QChar::isDigit accepts, gives 0.
    return c.isDigit() && c.unicode() < 128 ? c.unicode() - '0' : 0;
}

} // namespace

bool ApplyLedState(const QString& state, Replica& replica, bool& animate)
{
    if (state.size() != 1)
        return false;
    const QChar c = state[0];
    // These states animate: all four bar lamps start white and the blink timer takes over. LedC is
    // never touched here.
    if (c == u'0' || (c >= u'6' && c <= u'9')) {
        replica.Led.fill(White);
        animate = true;
        return true;
    }
    if (c >= u'1' && c <= u'5') {
        // A steady bar of state minus one lit lamps: '1' lights none, '3' lights Led[0] and
        // Led[1], and '5' lights all four.
        const int lit = c.unicode() - '1';
        for (int i = 0; i < 4; ++i)
            replica.Led[static_cast<size_t>(i)] = i < lit ? Green : White;
        animate = false;
        return true;
    }
    // Any other text, including an empty or longer one, leaves the replica and animate as they
    // were.
    return false;
}

void AnimateStep(const QString& state, Replica& r)
{
    if (state == u"0") {
        r.Led[0] = isGreen(r.Led[0]) ? White : Green;
        r.Led[1] = r.Led[2] = r.Led[3] = White;
    } else if (state == u"6") {
        for (QColor& led : r.Led)
            led = isGreen(led) ? White : Green;
    } else if (state == u"7") {
        // State 7 runs one green lamp along the bar, so a green Led[1] moves to Led[2]. From
        // Led[3], or with no lamp green, it starts again at Led[0].
        int lit = -1;
        for (int i = 0; i < 4 && lit < 0; ++i)
            if (isGreen(r.Led[static_cast<size_t>(i)]))
                lit = i;
        if (lit >= 0)
            r.Led[static_cast<size_t>(lit)] = White;
        r.Led[static_cast<size_t>(lit >= 0 && lit < 3 ? lit + 1 : 0)] = Green;
    } else if (state == u"8") {
        // State 8 cycles LedC: white or green turns yellow, yellow turns red, and any other colour
        // turns green.
        if (isGreen(r.LedC) || isWhite(r.LedC))
            r.LedC = Yellow;
        else if (r.LedC.rgb() == Yellow.rgb())
            r.LedC = Red;
        else
            r.LedC = Green;
    } else if (state == u"9") {
        // State 9 alternates the outer pair with the inner pair, judged by whether Led[0] is
        // white.
        const bool outer = isWhite(r.Led[0]);
        r.Led[0] = r.Led[3] = outer ? Green : White;
        r.Led[1] = r.Led[2] = outer ? White : Green;
    }
}

FuelState ComputeFuelState(QChar switchPosition, QChar feeding, double revs, double changeoverRevs)
{
    FuelState out;
    // A non-digit, such as the blank used for an empty field, reads as position 0; any digit above
    // 2 marks the invalid cell 3.
    int s = digitValue(switchPosition);
    if (s < 0 || s > 2)
        s = 3;
    out.SwitchCell = s;
    const int f = digitValue(feeding);
    const double r = revs;
    char code = '0';
    switch (s) {
    case 0:
        code = '2';
        break;
    case 1:
        // Position 1 chooses by feeding, then by revs. With feeding 0 and changeover 2000, revs
        // 2500 give '3', revs 1500 give '2', and revs 0 give '5'.
        if (f == 3)
            code = '0';
        else if (f == 2)
            code = r > 0 ? '1' : '5';
        else if (r > changeoverRevs)
            code = '3';
        else if (r > 0)
            code = '2';
        else
            code = '5';
        break;
    case 2:
        code = r > 0 ? '1' : '4';
        break;
    default:
        code = '0';
        break;
    }
    out.Code = QLatin1Char(code);
    return out;
}

} // namespace leds

namespace {

leds::Replica readReplica(const Grafici* g)
{
    leds::Replica r;
    if (!g)
        return r;
    // Each lamp pointer must be set whenever the window exists.
    for (size_t i = 0; i < 4; ++i)
        r.Led[i] = g->Led[i]->fillColor();
    r.LedC = g->LedC->fillColor();
    return r;
}

// Only the lamps whose colour changes are repainted (the lamp ignores its
// own colour).
void writeReplica(Grafici* g, const leds::Replica& r)
{
    if (!g)
        return;
    for (size_t i = 0; i < 4; ++i)
        g->Led[i]->setFillColor(r.Led[i]);
    g->LedC->setFillColor(r.LedC);
}

// A blink timer that is off takes its first step at once, then runs at kBlinkMs.
void startBlink(AppTimer& timer)
{
    if (timer.enabled())
        return;
    // The tick handlers switch the interval to kBlinkMs on their first run.
    timer.setInterval(kBlinkStartMs);
    timer.setEnabled(true);
}

QString ledState()
{
    // The text last recorded as shown, so comparing it with the incoming raw text tells whether
    // the bar state changed.
    return vb::Trim(S.CurrentSample[0].DisplayText[10]);
}

void setChar(QString& text, int index, QChar c)
{
    // Callers write indexes 0 and 3, which lie within the 8-character text set first.
    text = vb::FixedLength(text, 8);
    text[index] = c;
}

} // namespace

using leds::Replica;

void ShowLedBar()
{
    SampleRecord& s = S.CurrentSample[0];
    const QString state = vb::Trim(s.RawText[10]);
    if (state == ledState())
        return; // the same state: nothing repainted, the timer keeps its rhythm
    Grafici* g = LiveDataWindow();
    Replica r = readReplica(g);
    bool animate = false;
    // An unrecognised state changes neither the lamps nor the timer.
    if (leds::ApplyLedState(state, r, animate)) {
        writeReplica(g, r);
        if (animate)
            startBlink(Timers().Lampeggio);
        else
            Timers().Lampeggio.setEnabled(false);
    }
    // Recorded even when the state is unrecognised, so the same state returns early next time.
    s.DisplayText[10] = vb::FixedLength(s.RawText[10], 8);
}

void ShowFuelState()
{
    SampleRecord& s = S.CurrentSample[0];
    // An empty field reads as a blank, which ComputeFuelState treats as position 0.
    const QChar position = s.RawText[9].isEmpty() ? QChar(u' ') : s.RawText[9][0];
    const QChar feeding = s.RawText[8].isEmpty() ? QChar(u' ') : s.RawText[8][0];
    const leds::FuelState fs = leds::ComputeFuelState(position, feeding, vb::Val(s.DisplayText[0]), S.ChangeoverRevs);

    Grafici* g = LiveDataWindow();
    if (g)
        g->ShowSwitchCell(fs.SwitchCell);

    // The code at index 3 is what LampeggioCTick reads to pick its blink colour. These texts are
    // stored before the state-8 return, so they stay current in that state too.
    setChar(s.DisplayText[9], 3, fs.Code);
    setChar(s.DisplayText[9], 0, position);
    setChar(s.DisplayText[8], 0, feeding);

    if (ledState() == u"8")
        return; // in that LED state the fuel-state LED belongs to the LED bar's animation

    AppTimer& blink = Timers().LampeggioC;
    Replica r = readReplica(g);
    switch (fs.Code.unicode()) {
    case '0': r.LedC = leds::White; break;
    case '1': r.LedC = leds::Green; break;
    case '2': r.LedC = leds::Red; break;
    case '3': r.LedC = leds::Yellow; break;
    case '4':
    case '5':
        // Codes 4 and 5 blink. A timer already running is left alone so its rhythm is kept;
        // otherwise the lamp starts white, and LampeggioCTick then brings in green for 4 or red
        // for 5.
        if (!blink.enabled()) {
            r.LedC = leds::White;
            writeReplica(g, r);
            startBlink(blink);
        }
        return;
    default: r.LedC = leds::White; break;
    }
    writeReplica(g, r);
    // Every steady code stops the fuel-lamp blink.
    blink.setEnabled(false);
}

void ClearLeds()
{
    // A default-constructed Replica is written to all five lamps.
    writeReplica(LiveDataWindow(), Replica{});
}

void LampeggioTick()
{
    Timers().Lampeggio.setInterval(kBlinkMs);
    Grafici* g = LiveDataWindow();
    Replica r = readReplica(g);
    // A state that AnimateStep does not know leaves the colours as they are.
    leds::AnimateStep(ledState(), r);
    writeReplica(g, r);
}

void LampeggioCTick()
{
    // During state 8 the tick leaves LedC to the bar animation and keeps its current interval.
    if (ledState() == u"8")
        return;
    Timers().LampeggioC.setInterval(kBlinkMs);
    Grafici* g = LiveDataWindow();
    Replica r = readReplica(g);
    // Toggles: white becomes the code's colour and any other colour goes back to white. A code
    // other than 4 or 5 keeps the lamp white.
    if (r.LedC.rgb() == leds::White.rgb()) {
        const QString& t = S.CurrentSample[0].DisplayText[9];
        const QChar code = t.size() > 3 ? t[3] : QChar(u' ');
        if (code == u'4')
            r.LedC = leds::Green;
        else if (code == u'5')
            r.LedC = leds::Red;
    } else {
        r.LedC = leds::White;
    }
    writeReplica(g, r);
}

void InstallLedTimers()
{
    Timers().Lampeggio.setHandler(LampeggioTick);
    Timers().LampeggioC.setHandler(LampeggioCTick);
}

QImage SwitchPictures()
{
    const int c = SwitchCellSize;
    // Four square cells side by side, cell n starting at x = n * SwitchCellSize, one for each cell
    // index ComputeFuelState can return.
    QImage img(4 * c, c, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int cell = 0; cell < 4; ++cell) {
        const QPointF centre(cell * c + c / 2.0, c / 2.0);
        const bool invalid = cell == 3;
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 2));
        p.setBrush(invalid ? QColor(0xd0, 0x20, 0x20) : QColor(0x30, 0x30, 0x30));
        p.drawEllipse(centre, c * 0.42, c * 0.42);
        // The lever: left, up or right for positions 0, 1, 2; straight down when invalid.
        const double angle = invalid ? 90.0 : -150.0 + 60.0 * cell;
        // With y growing downward, -90 degrees points up, so cells 0 to 2 get -150, -90 and -30
        // degrees, and cell 3 gets 90.
        const double r = c * 0.36;
        const QPointF tip(centre.x() + r * qCos(qDegreesToRadians(angle)), centre.y() + r * qSin(qDegreesToRadians(angle)));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre, tip);
    }
    return img;
}
