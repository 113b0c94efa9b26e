/*
 * Builds and drives the live-data window: seven value labels with captions, a replica of the
 * changeover switch with its lamps, and four hidden plot panes, each a Y scale, a plot, an X scale
 * and a name. The constructor builds the widgets, then Load fills the captions, keeps a copy of
 * the blank plot as Cancella, applies the unit system in force and restores the stored pane
 * channels. Units, pane channels, the channel table and the scroll offset come from the shared
 * state S, where GraphsShown is set while the window stands. Once shown, the window keeps its MDI
 * sub-window maximised through an event filter on its parent.
 */
#include "live/Grafici.h"

#include "core/Profile.h"
#include "core/SharedApp.h"
#include "core/SharedLive.h"
#include "core/Ui.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "live/GraphDraw.h"
#include "live/History.h"
#include "live/Leds.h"
#include "live/Live.h"
#include "live/Panes.h"
#include "live/ServiceKeys.h"
#include "platform/Resources.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

SHARED_STATE(SharedApp, SharedLive);

namespace {

// Index of the time axis in ChannelTable, just after the channels 0-15; its units give every
// pane's X range, divisions and labels.
constexpr int XChannel = 16;

// The front of the changeover switch: a black panel with a fuel-pump symbol
// at its left.
class SwitchPanel : public QWidget {
public:
    explicit SwitchPanel(QWidget* parent) : QWidget(parent)
    {
        // It paints every pixel: what lies behind it is never repainted when
        // a lamp or the switch picture on it changes.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // The symbol is drawn at fixed pixel positions and does not follow the panel's size.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0xd0, 0xd0, 0xd0);
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
        const QRectF body(6, 14, 12, 18);
        p.drawRect(body);
        p.fillRect(QRectF(8, 16, 8, 6), ink);
        p.drawLine(QPointF(4, 32), QPointF(20, 32));
        QPainterPath hose;
        hose.moveTo(18, 18);
        hose.lineTo(22, 20);
        hose.lineTo(22, 28);
        p.drawPath(hose);
    }
};

} // namespace

// The base handling runs first; only a left press emits clicked, which each value label turns into
// a toggle of its channel.
void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) // a click is the left button
        emit clicked();
}

Grafici* LiveDataWindow()
{
    return FindWindow<Grafici>();
}

// The colour of a pane's trace, Y scale and name; index 3, and any other beyond 2, gets magenta.
QColor Grafici::PaneColour(int pane)
{
    switch (pane) {
    case 0: return QColor(255, 128, 0);
    case 1: return QColor(255, 0, 0);
    case 2: return QColor(0, 192, 0);
    default: return QColor(255, 0, 255);
    }
}

// The order holds: the switch replica is a child of BoxDati, built just before it, and Load uses
// the labels, the switch and the panes.
Grafici::Grafici(QWidget* parent) : QWidget(parent)
{
    RegisterWindow(this, "Grafici");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);
    buildValueLabels();
    buildSwitchReplica();
    buildPanes();
    Load();
}

// Clears GraphsShown however the window goes, as an accepted close does too.
Grafici::~Grafici()
{
    S.GraphsShown = false;
}

void Grafici::buildValueLabels()
{
    BoxDati = new QGroupBox(this);
    BoxDati->setObjectName("BoxDati");
    Place(BoxDati, 60, 60, 1980, 6300);

    QFont valueFont = ProgramFont(9.75);
    valueFont.setBold(true);
    // All sixteen caption and value labels are made, hidden and disabled, but only 0-6 get a
    // place, font and colours; Load then shows and enables just those seven.
    for (int k = 0; k < 16; ++k) {
        auto* caption = new QLabel(BoxDati);
        caption->setObjectName(QString("LabMot%1").arg(k));
        caption->setStyleSheet("color: rgb(0, 0, 255);");
        auto* value = new ClickLabel(BoxDati);
        value->setObjectName(QString("DatiMot%1").arg(k));
        value->setTextFormat(Qt::PlainText);
        if (k <= 6) {
            Place(caption, 60, 240 + k * 600, 1860, 240);
            Place(value, 60, 480 + k * 600, 1860, 330);
            // A new value every tick repaints the label alone: its size is
            // fixed, so it asks nothing of its frame.
            value->setFixedSize(value->size());
            value->setFont(valueFont);
            value->setAlignment(Qt::AlignCenter);
            value->setFrameStyle(QFrame::Box | QFrame::Plain);
            // Green on an opaque black background: a new value repaints the
            // label alone, not the frame behind it (a style sheet background
            // would not count as opaque).
            QPalette colours = value->palette();
            colours.setColor(QPalette::Window, Qt::black);
            colours.setColor(QPalette::WindowText, QColor(0, 255, 0));
            value->setPalette(colours);
            value->setAutoFillBackground(true);
        }
        caption->setVisible(false);
        caption->setEnabled(false);
        value->setVisible(false);
        value->setEnabled(false);
        connect(value, &ClickLabel::clicked, this, [this, k] { DatiMot_Click(k); });
        LabMot[k] = caption;
        DatiMot[k] = value;
    }

    // Both unit buttons share one place; Visualizzo_Click shows only the one for the system not in
    // force.
    for (int u = 0; u < 2; ++u) {
        auto* b = new QPushButton(BoxDati);
        b->setObjectName(QString("Visualizzo%1").arg(u));
        b->setFlat(true);
        Place(b, 375, 4530, 1110, 390);
        connect(b, &QPushButton::clicked, this, [this, u] { Visualizzo_Click(u); });
        Visualizzo[u] = b;
    }
}

void Grafici::buildSwitchReplica()
{
    BoxCom = new SwitchPanel(BoxDati);
    BoxCom->setObjectName("BoxCom");
    Place(BoxCom, 60, 5040, 1860, 1080);

    // The switch pictures form a strip of square cells SwitchCellSize wide; ShowSwitchCell picks
    // one by moving the clip along it.
    Commut.Picture = SwitchPictures();
    Commut.ClipWidth = SwitchCellSize;
    Commut.ClipHeight = SwitchCellSize;
    Commu = new QLabel(BoxCom);
    Commu->setObjectName("Commu");
    Commu->setGeometry(Tw(660), Tw(60), SwitchCellSize, SwitchCellSize);

    for (int i = 0; i < 4; ++i) {
        Led[i] = new Lamp(BoxCom);
        Led[i]->setObjectName(QString("Led%1").arg(i));
        Led[i]->move(Tw(420 + i * 270), Tw(780));
    }
    LedC = new Lamp(BoxCom, Lamp::Shape::Rectangle);
    LedC->setObjectName("LedC");
    Place(LedC, 1530, 810, 270, 180);
}

void Grafici::ShowSwitchCell(int cell)
{
    if (cell == shownCell_)
        return; // the same picture: nothing to repaint
    shownCell_ = cell;
    // Cell 2, for example, clips from x = 2 * SwitchCellSize, y = 0.
    Commut.ClipX = cell * SwitchCellSize;
    Commut.ClipY = 0;
    Commu->setPixmap(QPixmap::fromImage(Commut.Clip()));
}

void Grafici::buildPanes()
{
    const QFont scaleFont = ProgramSerifFont(6);
    QFont nameFont = ProgramFont(8.25);
    nameFont.setBold(true);

    for (int k = 0; k < 4; ++k) {
        auto* pane = new QWidget(this);
        pane->setObjectName(QString("Pann_Grafico%1").arg(k));
        pane->setAutoFillBackground(true);
        QPalette pal = pane->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pane->setPalette(pal);
        Place(pane, S.PaneLayout[0].Left, S.PaneLayout[0].Top, 9855, 6975);

        auto* scaleY = new PlotBox(pane, Qt::white);
        scaleY->setObjectName(QString("BoxScalaY%1").arg(k));
        scaleY->setFont(scaleFont);
        Place(scaleY, 120, 30, 705, 6550);
        scaleY->Axis = LineControl{675, 300, 675, 6410, PaneColour(k), true, false, false};

        auto* plot = new PlotBox(pane, Qt::black);
        plot->setObjectName(QString("GraficoC%1").arg(k));
        plot->ForeColor = PaneColour(k);
        Place(plot, 840, 300, 8620, 6180);
        // Each grid starts with one template line; DrawPaneGrid always finds at least this entry
        // and copies it for every line it adds.
        const LineControl grid{0, 0, 0, 0, Qt::white, false, true, true};
        plot->HGrid.assign(1, grid);
        plot->VGrid.assign(1, grid);

        auto* scaleX = new PlotBox(pane, Qt::white);
        scaleX->setObjectName(QString("BoxScalaX%1").arg(k));
        scaleX->setFont(scaleFont);
        Place(scaleX, 360, 6480, 9495, 495);
        scaleX->Axis = LineControl{495, 30, 9060, 30, QColor(0, 0, 255), true, false, false};

        // The Y scale reaches 100 twips into the X scale's top: it lies over
        // it, so that its lowest label shows whole.
        scaleY->raise();

        auto* name = new QLabel(pane);
        name->setObjectName(QString("NomeC%1").arg(k));
        name->setFont(nameFont);
        name->setStyleSheet(QString("color: %1; background-color: white;").arg(PaneColour(k).name()));
        Place(name, 840, 30, 8620, 255);

        pane->setVisible(false);
        pane->setEnabled(false);
        Pann_Grafico[k] = pane;
        BoxScalaY[k] = scaleY;
        GraficoC[k] = plot;
        BoxScalaX[k] = scaleX;
        NomeC[k] = name;
    }
}

// An empty pane (channel -1), or any value outside 0-15, leaves the pane untouched; otherwise the
// plot is prepared for the channel's range against the time axis, with Cancella as its blank, and
// its grid is redrawn.
void Grafici::PreparePlot(int pane)
{
    const int ch = S.PaneChannels[pane].Channel;
    if (ch < 0 || ch > 15)
        return;
    const int u = S.UnitSystem == 0 ? 0 : 1;
    const ChannelUnits& c = S.ChannelTable[ch].Units[u];
    const ChannelUnits& x = S.ChannelTable[XChannel].Units[u];
    PreparePane(GraficoC[pane], c.AxisLow, c.AxisHigh, x.AxisLow, x.AxisHigh, 1, Cancella);
    DrawPaneGrid(pane);
}

void Grafici::DrawPaneGrid(int pane)
{
    const int ch = S.PaneChannels[pane].Channel;
    if (ch < 0 || ch > 15)
        return;
    const int u = S.UnitSystem == 0 ? 0 : 1;
    const ChannelUnits& x = S.ChannelTable[XChannel].Units[u];
    const int dy = S.ChannelTable[ch].Units[u].Divisions;
    PlotBox* plot = GraficoC[pane];
    // One line per inner division boundary: the vertical lines follow the
    // time axis, the horizontal ones the channel's divisions in the units in
    // force. Lines already there are kept and only moved.
    auto size = [](std::vector<LineControl>& lines, int divisions) {
        const LineControl fresh = lines.front();
        // Keeps divisions - 1 lines and never fewer than one, with new ones copying the first: 5
        // divisions give 4 lines, while 1 or 0 divisions keep one line made invisible. The vector
        // is never emptied, so front() stays valid on the next call.
        lines.resize(static_cast<size_t>(std::max(1, divisions - 1)), fresh);
        if (divisions < 2)
            lines.front().Visible = false;
    };
    size(plot->VGrid, x.Divisions);
    size(plot->HGrid, dy);
    DrawVGrid(plot, x.Divisions, x.AxisLow, x.AxisHigh, plot->VGrid, Qt::white);
    DrawHGrid(plot, dy, plot->HGrid, Qt::white);
}

void Grafici::DrawPaneXAxis(int pane)
{
    const int u = S.UnitSystem == 0 ? 0 : 1;
    const ChannelUnits& x = S.ChannelTable[XChannel].Units[u];
    PlotBox* box = BoxScalaX[pane];
    // The labelled range moves with the scroll: an axis of 0-60 with ScrollOffset 30 is labelled
    // 30-90.
    DrawXAxis(box, box->Axis, double(x.AxisLow) + S.ScrollOffset, double(x.AxisHigh) + S.ScrollOffset,
              box->Axis.BorderColor, x.Divisions, x.MinorTicks, x.LabelFormat);
}

void Grafici::DrawPaneYAxis(int pane)
{
    const int ch = S.PaneChannels[pane].Channel;
    if (ch < 0 || ch > 15)
        return;
    const ChannelUnits& c = S.ChannelTable[ch].Units[S.UnitSystem == 0 ? 0 : 1];
    PlotBox* box = BoxScalaY[pane];
    DrawYAxis(box, box->Axis, c.AxisLow, c.AxisHigh, PaneColour(pane), c.Divisions, c.MinorTicks, c.LabelFormat);
}

void Grafici::Load()
{
    SetButtonFaces(Visualizzo[1], 101, 101);
    SetButtonFaces(Visualizzo[0], 102, 102);

    for (int k = 0; k <= 6; ++k) {
        LabMot[k]->setText(ChannelCaption(k));
        for (QWidget* w : {static_cast<QWidget*>(LabMot[k]), static_cast<QWidget*>(DatiMot[k])}) {
            w->setEnabled(true);
            w->setVisible(true);
        }
    }

    // Cancella is the whole image of the first plot as it is before anything is drawn; it must be
    // taken before Visualizzo_Click below prepares the panes with it.
    Cancella.Picture = GraficoC[0]->Image().copy();
    Cancella.ClipX = 0;
    Cancella.ClipY = 0;
    Cancella.ClipWidth = Cancella.Picture.width();
    Cancella.ClipHeight = Cancella.Picture.height();

    ShowSwitchCell(0);

    // Applies the unit system already in force, which sets the captions and buttons and draws
    // every used pane.
    Visualizzo_Click(S.UnitSystem == 0 ? 0 : 1);

    // The stored pane assignment, each channel back in the pane it was in
    // (empty panes between used ones stay empty). A value that is no channel
    // of a sample (a hand-edited file) counts as an empty pane, and a channel
    // named by an earlier key is not taken out again by a later one. The keys
    // are written back once, all four, when every pane is restored: the file
    // never holds a half-restored assignment.
    std::array<int, 4> stored{-1, -1, -1, -1};
    for (int n = 1; n <= 4; ++n) {
        ReadProfile("GRAFICI", QString("Grafico_%1").arg(n), "-1", "TAVO.INI");
        // The value is rounded half to even before the range check: "7" puts channel 7 in that
        // pane, "2.5" gives 2, and the default "-1" or "20" leaves the pane empty.
        const int64_t v = vb::RoundHalfEven(vb::Val(S.IniBuffer));
        if (v >= 0 && v <= 15)
            stored[static_cast<size_t>(n - 1)] = static_cast<int>(v);
    }
    if (RestorePanes(stored))
        StorePaneKeys();

    S.GraphsShown = true;
}

// The button of the system now in force is hidden and the other is shown, so it offers the switch
// back.
void Grafici::Visualizzo_Click(int unitSystem)
{
    const int u = unitSystem == 0 ? 0 : 1;
    S.UnitSystem = u;
    Visualizzo[u]->setEnabled(false);
    Visualizzo[u]->setVisible(false);
    Visualizzo[1 - u]->setEnabled(true);
    Visualizzo[1 - u]->setVisible(true);

    for (int k = 0; k <= 6; ++k) {
        LabMot[k]->setText(ChannelCaption(k));
        // Values are blanked here, since those shown were in the other units.
        DatiMot[k]->setText(QString());
    }
    FitTexts(BoxDati);

    // The log buffer is flushed before the panes are prepared, and the log file is replayed only
    // after every used pane has its name, grid and axes in the new units.
    FlushLogBuffer();

    for (int i = 0; i < 4; ++i) {
        const int ch = S.PaneChannels[i].Channel;
        if (ch < 0 || ch > 15)
            continue;
        NomeC[i]->setText(ChannelCaption(ch));
        PreparePlot(i); // the horizontal grid follows the channel's divisions in the new units
        DrawPaneXAxis(i);
        DrawPaneYAxis(i);
    }

    ReplayLogFile();
}

void Grafici::DatiMot_Click(int channel)
{
    ToggleGraphChannel(channel);
}

void Grafici::KeyDown(int keyCode, int shift)
{
    // Acts only on Ctrl+Alt without Shift (6 in keyPressEvent's coding) and only with EditionZed
    // set: E opens the EEPROM viewer and R the RAM viewer, each only after the keyword asked for
    // matches that viewer.
    if (shift != 6 || !S.EditionZed)
        return;
    if (keyCode != Qt::Key_E && keyCode != Qt::Key_R)
        return;
    const bool eeprom = keyCode == Qt::Key_E;
    ServiceEntryPoints& windows = ServiceWindows();
    if (windows.AskKeyword)
        windows.AskKeyword();
    if (!ServiceKeywordMatches(eeprom ? ServiceViewer::Eeprom : ServiceViewer::Ram, vb::Trim(S.ServiceKeyword)))
        return;
    const auto& open = eeprom ? windows.OpenEepromViewer : windows.OpenRamViewer;
    if (open)
        open();
    // Focus then goes back to the main window.
    if (QWidget* main = MainWindowWidget()) {
        main->activateWindow();
        main->setFocus();
    }
}

void Grafici::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers m = event->modifiers();
    // Shift counts 1, Ctrl 2 and Alt 4: Ctrl+Alt gives 6, and Ctrl+Alt+Shift gives 7.
    const int shift = (m & Qt::ShiftModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) + (m & Qt::AltModifier ? 4 : 0);
    KeyDown(event->key(), shift);
    // The key still reaches the base handler.
    QWidget::keyPressEvent(event);
}

void Grafici::closeEvent(QCloseEvent* event)
{
    // While any pane still holds a channel the close is refused, unless the main window is
    // closing; only an accepted close clears GraphsShown.
    if (!S.MainClosing)
        for (const PaneChannel& p : S.PaneChannels)
            if (p.Channel >= 0) {
                event->ignore();
                return;
            }
    S.GraphsShown = false;
    event->accept();
}

void Grafici::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The filter goes on the parent once; the flag keeps later shows from installing it again.
    if (!filterInstalled_ && parentWidget()) {
        parentWidget()->installEventFilter(this);
        filterInstalled_ = true;
    }
}

void Grafici::keepMaximised()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || S.MainClosing)
        return;
    // Maximising waits for the event loop, so the state change or resize in progress ends first.
    // The lambda checks again, since the sub-window may have been maximised, or the main window
    // may have begun closing, in between.
    if (!sub->isMaximized())
        QTimer::singleShot(0, sub, [sub] {
            if (!sub->isMaximized() && !S.MainClosing)
                sub->showMaximized();
        });
}

bool Grafici::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Resize))
        keepMaximised();
    // The base result is returned, so the event is not consumed here and still reaches the parent.
    return QWidget::eventFilter(watched, event);
}
