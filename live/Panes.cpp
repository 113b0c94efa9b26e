#include "live/Panes.h"

#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/SharedLive.h"
#include "core/SharedSelfCal.h"
#include "core/Widgets.h"
#include "live/Grafici.h"
#include "live/History.h"
#include "live/Live.h"

#include <QLabel>

SHARED_STATE(SharedLive, SharedSelfCal);

namespace {

void place(QWidget* w, const PaneRect& r)
{
    Place(w, r.Left, r.Top, r.Width, r.Height);
}

} // namespace

PaneGeometry ComputePaneGeometry(int pane, int inUse, int rank)
{
    using namespace pane_design;
    PaneGeometry g;
    inUse = std::clamp(inUse, 1, 4);
    const PaneRect& at = S.PaneLayout[static_cast<size_t>(std::clamp(inUse <= 2 ? rank : pane, 0, 3))];
    const PaneRect& size = S.PaneLayout[static_cast<size_t>(inUse - 1)];
    g.Pane = {at.Left, at.Top, size.Width, size.Height};

    const int scaleXTop = g.Pane.Height - ScaleXHeight;
    const int scaleXWidth = g.Pane.Width - ScaleXLeft;
    g.ScaleX = {ScaleXLeft, scaleXTop, scaleXWidth, ScaleXHeight};
    g.ScaleY = {ScaleYLeft, ScaleYTop, ScaleYWidth, scaleXTop - ScaleYTop + 100};
    g.Plot = {PlotLeft, PlotTop, scaleXWidth - 875, scaleXTop - PlotTop};
    g.ScaleXEnd = g.Plot.Width + ScaleXLineLeft - 55;
    g.ScaleYEnd = g.Plot.Height + ScaleYLineTop - 70;
    g.Caption = {CaptionLeft, CaptionTop, g.Plot.Width, CaptionHeight};
    return g;
}

int StorePaneKeys()
{
    // The four keys replace the file once: it never holds half an
    // assignment. A failed write changes nothing else.
    ProfileKeys keys;
    for (int b = 0; b < 4; ++b)
        keys.emplace_back(QString("Grafico_%1").arg(b + 1), QString::number(S.PaneChannels[b].Channel));
    return WriteProfileKeys("GRAFICI", keys, "TAVO.INI");
}

// The panes laid out anew after a change of the assignment, their history
// redrawn once.
static void finishChange()
{
    LayOutPanes();
    FlushLogBuffer();
    ReplayLogFile();

    for (PaneChannel& p : S.PaneChannels)
        p.PreviousChannel = p.Channel;
}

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

    // Every key, not only the changed pane's: a key left naming a channel
    // that moved to another pane would take it out again at the next start.
    const int error = StorePaneKeys();
    finishChange();
    // The panes show the change for this run; the technician learns that
    // the next start will not find it: "TAVO.INI could not be written: the
    // graph choice holds only until the programme ends!"
    if (error)
        Tell(NotWrittenText(875, "TAVO.INI", error), Icon::Stop, 4, 171);
}

bool RestorePanes(const std::array<int, 4>& channels)
{
    if (S.SpecialMode != -1)
        return false;
    bool filled = false;
    for (int b = 0; b < 4; ++b) {
        const int c = channels[static_cast<size_t>(b)];
        if (c < 0 || c > 15 || c == 5 || c == 6 || S.ChannelTable[c].InPane || S.PaneChannels[b].Channel >= 0)
            continue;
        S.PaneChannels[b].Channel = c;
        S.ChannelTable[c].InPane = true;
        filled = true;
    }
    if (filled)
        finishChange();
    return filled;
}

void LayOutPanes()
{
    Grafici* g = LiveDataWindow();
    if (!g)
        return;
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

        const PaneGeometry at = ComputePaneGeometry(k, inUse, rank);
        place(g->Pann_Grafico[k], at.Pane);
        place(g->BoxScalaX[k], at.ScaleX);
        place(g->BoxScalaY[k], at.ScaleY);
        place(plot, at.Plot);
        g->BoxScalaX[k]->Axis.X2 = at.ScaleXEnd;
        g->BoxScalaY[k]->Axis.Y2 = at.ScaleYEnd;
        place(g->NomeC[k], at.Caption);
        g->NomeC[k]->setText(ChannelCaption(ch));

        g->PreparePlot(k); // with its grid: a newly filled pane gets its lines here
        g->DrawPaneXAxis(k);
        g->DrawPaneYAxis(k);

        g->Pann_Grafico[k]->setEnabled(true);
        g->Pann_Grafico[k]->setVisible(true);
        ++rank;
    }
}
