#include "live/Panes.h"

#include "core/Profile.h"
#include "core/Shared.h"
#include "core/Widgets.h"
#include "live/Grafici.h"
#include "live/GraphDraw.h"
#include "live/History.h"
#include "live/Live.h"

#include <QLabel>

namespace {

constexpr int XChannel = 16;

void place(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(Tw(left), Tw(top), Tw(width), Tw(height));
}

// Grid array sized to one line per inner division boundary, each visible.
void sizeGrid(std::vector<LineControl>& lines, int divisions)
{
    lines.resize(1);
    LineControl fresh = lines[0];
    lines.resize(static_cast<size_t>(std::max(1, divisions - 1)), fresh);
    for (LineControl& l : lines)
        l.Visible = true;
}

} // namespace

void ToggleGraphChannel(int channel)
{
    if (S.SpecialMode != -1)
        return;
    if (channel < 0 || channel > 15)
        return;

    int changed = -1;
    if (S.ChannelTable[channel].InPane) {
        for (int b = 0; b < 4; ++b)
            if (S.PaneChannels[b].Channel == channel) {
                S.PaneChannels[b].Channel = -1;
                changed = b;
                break;
            }
        S.ChannelTable[channel].InPane = false;
    } else {
        if (channel == 5 || channel == 6)
            return; // working area and pumping are words, not curves
        for (int b = 0; b < 4; ++b)
            if (S.PaneChannels[b].Channel == -1) {
                S.PaneChannels[b].Channel = channel;
                S.ChannelTable[channel].InPane = true;
                changed = b;
                break;
            }
    }
    if (changed < 0)
        return;

    WriteProfile("GRAFICI", QString("Grafico_%1").arg(changed + 1), QString::number(S.PaneChannels[changed].Channel),
                 "TAVO.INI");

    LayOutPanes();
    FlushLogBuffer();
    ReplayLogFile();

    for (PaneChannel& p : S.PaneChannels)
        p.PreviousChannel = p.Channel;
}

void LayOutPanes()
{
    Grafici* g = LiveDataWindow();
    if (!g)
        return;
    const int u = S.UnitSystem == 0 ? 0 : 1;
    const ChannelUnits& x = S.ChannelTable[XChannel].Units[u];

    int inUse = 0;
    for (const PaneChannel& p : S.PaneChannels)
        if (p.Channel >= 0)
            ++inUse;

    int rank = 0;
    for (int k = 0; k < 4; ++k) {
        const int ch = S.PaneChannels[k].Channel;
        PlotBox* plot = g->GraficoC[k];
        if (ch < 0 || ch > 15) {
            g->Pann_Grafico[k]->setEnabled(false);
            g->Pann_Grafico[k]->setVisible(false);
            plot->HGrid.resize(1);
            plot->VGrid.resize(1);
            continue;
        }

        const PaneRect& at = S.PaneLayout[inUse <= 2 ? rank : k];
        const PaneRect& size = S.PaneLayout[inUse - 1];
        place(g->Pann_Grafico[k], at.Left, at.Top, size.Width, size.Height);

        // Inner geometry in twips, from the design values of the pane's controls.
        const int scaleXLeft = 360, scaleXHeight = 495, scaleYTop = 30, plotLeft = 840, plotTop = 300;
        const int scaleXTop = size.Height - scaleXHeight;
        const int scaleXWidth = size.Width - scaleXLeft;
        const int scaleYHeight = scaleXTop - scaleYTop + 100;
        const int plotHeight = scaleXTop - plotTop;
        const int plotWidth = scaleXWidth - 875;
        place(g->BoxScalaX[k], scaleXLeft, scaleXTop, scaleXWidth, scaleXHeight);
        place(g->BoxScalaY[k], 120, scaleYTop, 705, scaleYHeight);
        place(plot, plotLeft, plotTop, plotWidth, plotHeight);
        LineControl& scalaX = g->BoxScalaX[k]->Axis;
        scalaX.X2 = plotWidth + scalaX.X1 - 55;
        LineControl& scalaY = g->BoxScalaY[k]->Axis;
        scalaY.Y2 = plotHeight + scalaY.Y1 - 70;
        place(g->NomeC[k], plotLeft, 30, plotWidth, 255);
        g->NomeC[k]->setText(ChannelCaption(ch));

        g->PreparePlot(k);

        const int dx = x.Divisions;
        const int dy = S.ChannelTable[ch].Units[u].Divisions;
        if (S.PaneChannels[k].PreviousChannel == -1) {
            sizeGrid(plot->VGrid, dx);
            sizeGrid(plot->HGrid, dy);
        }
        DrawVGrid(plot, dx, x.AxisLow, x.AxisHigh, plot->VGrid, Qt::white);
        DrawHGrid(plot, dy, plot->HGrid, Qt::white);
        plot->RefreshLines();
        g->DrawPaneXAxis(k);
        g->DrawPaneYAxis(k);

        g->Pann_Grafico[k]->setEnabled(true);
        g->Pann_Grafico[k]->setVisible(true);
        ++rank;
    }
}
