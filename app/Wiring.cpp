#include "app/Wiring.h"

#include "app/Operations.h"
#include "archive/AggSchemi.h"
#include "archive/AltroF.h"
#include "archive/CancFile.h"
#include "archive/Consulto.h"
#include "archive/Ripri.h"
#include "archive/RipriP.h"
#include "archive/Salvat.h"
#include "archive/SalvatP.h"
#include "core/Archives.h"
#include "core/Commands.h"
#include "core/Serial.h"
#include "core/FrameCutter.h"
#include "core/Held.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/Resets.h"
#include "core/SharedState.h"
#include "core/Startup.h"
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
#include "offline/AltroF1.h"
#include "offline/MessaPOff.h"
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
    // The windows that never use the ECU: a link loss, the reconnection
    // and a self-calibration leave them open with the technician's work.
    SetWindowsKeptOpen({MessaPOff::Name, AltroF1::Name, CancFile::Name, CancFileD::Name, Salvat::Name,
                        SalvatP::Name, Ripri::Name, RipriP::Name, AltroF::Name, Consulto::Name, AggSchemi::Name});
    ResetServiceWindows();
    ServiceWindows().OpenEepromViewer = OpenEepromViewer;
    ServiceWindows().OpenRamViewer = OpenRamViewer;

    auto& t = Timers();
    t.Elaborazione.setHandler([] {
        CutFrames();
        UpdateLiveDisplay();
        ShowCutWriteNotice();
    });
    t.TimeOutComandi.setHandler(OnCommandTimeout);
    t.TimeOutDati.setHandler(OnLinkLost);
    t.Riapertura.setHandler(OnReopenTick);
    t.Assestamento.setHandler(OnLateReplyWait);
    t.Attesa.setHandler(OnAnswerWait);
    t.Quiete.setHandler(OnQuietLine);
    t.Conteggio.setHandler(OnHoldCountdown);
    t.Sonda.setHandler(OnProbeTimeout);
    t.Rilettura.setHandler(OnReadBackTimeout);
    t.Prova.setHandler(OnReadBackQuiet);
    InstallLedTimers();
    KeepTemporaryFileList();
}

void ResetProgram()
{
    ResetWindows();
    auto& t = Timers();
    for (AppTimer* timer : t.All()) {
        timer->setEnabled(false);
        timer->setHandler({});
    }
    t.Elaborazione.setInterval(kTickMs);
    t.TimeOutComandi.setInterval(kCommandTimeoutIdleMs);
    t.TimeOutDati.setInterval(kDataTimeoutMs);
    t.Assestamento.setInterval(kLateReplyMs);
    t.Quiete.setInterval(kQuietLineMs);
    t.Attesa.setInterval(kAnswerWaitMs);
    t.Conteggio.setInterval(1000);
    t.Sonda.setInterval(kProbeTimeoutMs);
    t.Rilettura.setInterval(kCommandTimeoutMs);
    t.Prova.setInterval(kQuietLineMs);
    TestClock::Stop();
    ClearReplyCases();
    ResetCommandEngine();
    FrameDispatch() = {};
    SetLineSink({});
    SetMessageAnswerer({});
    MainServices() = {};
    LiveServices() = {};
    SetWindowsKeptOpen({});
    ForgetReportedArchives();
    // What a subsystem keeps between windows (the viewers' label maps, the
    // block transfers' end hooks, the service windows' entry points, test
    // seams) and the serial control: each registered its own reset.
    RunRegisteredResets();
    files::SetFaultInjector({});
    files::SetTemporaryList({});
    SetBusyCursor(false);
    ResetSharedState();
}
