/*
 * Builds the manual-setting window and refreshes its live values from the shared self-calibration
 * readings. The constructor lays out the captions and value labels, places the window over the
 * main window and starts a 300 ms tick. Each tick shows the readings only when a progress frame
 * has set SelfConfigFlag, and then clears it, so the frame handler and the tick pass readings to
 * each other through that flag. OpenManualSetup reuses an open window or creates one, and
 * Unloading resets the procedure mode so that the next manual frame opens the window again.
 */
#include "settings/ManTar.h"

#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "live/Leds.h"
#include "settings/CalibrationTexts.h"

#include <QGroupBox>
#include <QLabel>
#include <QTimer>

SHARED_STATE(SharedSelfCal);

namespace {
const QColor kValueGreen(0, 255, 0);
} // namespace

ManTar::ManTar(QWidget* parent) : TavoDialog(Name, parent)
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCloseBox(CloseBox::Never);
    setModal(false);
    setCursor(Qt::ArrowCursor);
    setFixedSize(Tw(7050), Tw(5850));
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, Qt::white);
    setPalette(back);
    setWindowTitle(Txt(286));

    // Captions: place and text; the live values below them.
    struct Caption {
        int left, top, width, height, text;
    };
    // Captions and values do not pair by index: caption 0 (top 600) heads value 1 (top 840),
    // caption 1 (top 1440) heads value 0 (top 1680), and value 5 (top 5040) shares caption 4 with
    // value 4.
    const Caption captions[5] = {{120, 600, 1935, 255, 294},
                                 {360, 1440, 1455, 255, 295},
                                 {120, 2280, 1935, 255, 291},
                                 {120, 3240, 1935, 375, 292},
                                 {360, 4320, 1455, 255, 293}};
    for (int i = 0; i < 5; ++i) {
        const Caption& c = captions[i];
        LabAuto[i] = MakeLabel(this, QStringLiteral("LabAuto(%1)").arg(i), c.left, c.top, c.width, c.height);
        LabAuto[i]->setText(Txt(c.text));
        LabAuto[i]->setWordWrap(true);
        StyleCaption(LabAuto[i], true);
    }
    const int valueTops[6] = {1680, 840, 2520, 3600, 4560, 5040};
    for (int i = 0; i < 6; ++i) {
        DatiAuto[i] = MakeLabel(this, QStringLiteral("DatiAuto(%1)").arg(i), 360, valueTops[i], 1455, 405);
        StyleValueLabel(DatiAuto[i], Qt::black, kValueGreen, 12);
    }

    ManualValueBox box;
    BuildManualValueBox(this, 2280, 120, Qt::black, kValueGreen, box);
    BoxTa = box.BoxTa;
    LabTarati = box.LabTarati;
    DatiTar = box.DatiTar;

    // Over the main window, its bottom on the status strip.
    if (QWidget* main = MainWindowWidget()) {
        const QRect m = main->geometry();
        int bottom = m.bottom();
        if (auto* strip = main->findChild<QWidget*>(QStringLiteral("Diagnosi")))
            bottom = strip->mapToGlobal(QPoint(0, 0)).y();
        move(m.center().x() - width() / 2, bottom - height());
    }

    Vis_Dati = new QTimer(this);
    Vis_Dati->setObjectName("Vis_Dati");
    Vis_Dati->setInterval(300);
    connect(Vis_Dati, &QTimer::timeout, this, [this] { Vis_Dati_Timer(); });
    Vis_Dati->start();
}

void ManTar::Unloading()
{
    Vis_Dati->stop();
    // With the mode back at -1, a later type-5 frame counts as a new entry and opens the window
    // again.
    S.SpecialMode = -1;
}

void ManTar::Vis_Dati_Timer()
{
    if (!S.SelfConfigFlag)
        return;
    for (int i = 0; i < 6; ++i) {
        const QString text = S.SelfConfigReadings[i].LatestText;
        switch (i) {
        case 2: DatiAuto[i]->setText(TextRelay(vb::Trim(text))); break;
        case 4: DatiAuto[i]->setText(TextAnalogOnOff(text)); break;
        case 5: DatiAuto[i]->setText(TextNormalInverted(text)); break;
        default: DatiAuto[i]->setText(text); break;
        }
    }
    // Copying Latest to Previous and clearing the flag means the next tick repaints only after
    // another progress frame has arrived.
    S.LastPlottedCount = S.SelfConfigCount;
    for (ReadingCell& c : S.SelfConfigReadings)
        c.PreviousText = c.LatestText;
    S.SelfConfigFlag = false;
}

void OpenManualSetup()
{
    ClearLeds();
    // The data time-out stays off while the window opens; the next result frame switches it back
    // on.
    Timers().TimeOutDati.setEnabled(false);
    S.SelfConfigFlag = false;
    ManTar* w = FindWindow<ManTar>();
    if (!w)
        w = new ManTar();
    for (QLabel* value : w->DatiAuto)
        value->clear();
    w->show();
}
