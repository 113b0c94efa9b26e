#include "app/Wiring.h"

#include "app/Operations.h"
#include "core/Archives.h"
#include "core/Commands.h"
#include "core/Serial.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/Resets.h"
#include "core/SharedState.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/EepromArchive.h"
#include "ecu/Ident.h"
#include "live/Leds.h"
#include "live/Live.h"
#include "live/ServiceKeys.h"
#include "memview/Memview.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "settings/Imposta.h"
#include "settings/SelfCal.h"
#include "tuning/MessaP.h"

void InstallProgram()
{
    SetOperationTable(ProgramOperations());

    FrameDispatch() = {OnLiveFrame, OnSelfConfigFrame, OnSetupValueFrame, OnEepromReply, OnRamReply};

    // Reply cases, each subsystem's beside the windows they serve.
    ClearReplyCases();
    RegisterBlockTransferCases(); // viewers' reads, readout, archive save, programming, initialising
    RegisterIdentCases();
    RegisterEepromArchiveCases(); // identification writes after an archive save and a programming
    RegisterSettingsCases();
    RegisterTuningCases();
    RegisterSelfCalCases();       // fault list, calibration read-outs
    RegisterMemviewCases();       // memory viewers' one-cell writes

    LiveServices().ResetGraphs = ResetGraphs;
    ResetServiceWindows();
    ServiceWindows().OpenEepromViewer = OpenEepromViewer;
    ServiceWindows().OpenRamViewer = OpenRamViewer;

    auto& t = Timers();
    t.Elaborazione.setHandler([] {
        CutFrames();
        UpdateLiveDisplay();
        ShowLinkLossNotice();
    });
    t.TimeOutComandi.setHandler(OnCommandTimeout);
    t.TimeOutDati.setHandler(OnLinkLost);
    t.Riapertura.setHandler(OnReopenTick);
    t.Assestamento.setHandler(OnLineSettled);
    InstallLedTimers();
}

void ResetProgram()
{
    ResetWindows();
    auto& t = Timers();
    for (AppTimer* timer : {&t.Elaborazione, &t.TimeOutComandi, &t.TimeOutDati, &t.Lampeggio, &t.LampeggioC, &t.Riapertura, &t.Assestamento}) {
        timer->setEnabled(false);
        timer->setHandler({});
    }
    t.Elaborazione.setInterval(100);
    t.TimeOutComandi.setInterval(1000);
    t.TimeOutDati.setInterval(4000);
    t.Assestamento.setInterval(kLineSettleMs);
    ClearReplyCases();
    FrameDispatch() = {};
    SetLineSink({});
    SetMessageAnswerer({});
    MainServices() = {};
    LiveServices() = {};
    ForgetReportedArchives();
    // What a subsystem keeps between windows (the viewers' label maps, the
    // block transfers' end hooks, the service windows' entry points, test
    // seams) and the serial control: each registered its own reset.
    RunRegisteredResets();
    files::SetFaultInjector({});
    SetBusyCursor(false);
    ResetSharedState();
}
