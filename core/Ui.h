// What the core and the subsystems need of the main window, which lives
// above them (app/). The main window installs these services when it is
// built; without it (tests, start-up) each service does nothing.
#pragma once
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct MainWindowServices {
    std::function<QWidget*()> Window;                          // the main window
    std::function<void(bool)> EnableControls;                  // menus, toolbar, live window
    std::function<void(const QString&)> Echo;                  // the receive echo (Label1)
    std::function<void(const QColor& ok, const QColor& ko)> Lamps; // RxOK, RxKO
    std::function<void()> StopRecording;                       // the stop-recording command
    std::function<void()> RecordingStarted;                    // recording commands and panel: recording
};
MainWindowServices& MainServices();

// Services of the live display that the link reset and the closing of the
// side windows need (installed at the wiring point).
struct LiveDisplayServices {
    std::function<void()> ResetGraphs;
};
LiveDisplayServices& LiveServices();

// The main window, or nullptr.
QWidget* MainWindowWidget();
void EnableMainWindow(bool enabled);
void ActivateMainWindow();
void EnableMainControls(bool enabled);

// The live graphs reset, then every window but the main and live ones
// closed, except the windows that never use the ECU (SetWindowsKeptOpen):
// the technician's unsaved work in them outlives a link loss, the
// reconnection that follows and a self-calibration. A notice still to be
// read (TellLasting, core/Messaggio.h) stays as well.
void CloseSideWindows();

// The registered names of the windows that never use the ECU (the offline
// editor, the archive windows, the schematics); set at the wiring point.
// What they run modal on their behalf (a box, a file or print dialog, a
// window opened from them) stays open with them.
void SetWindowsKeptOpen(QStringList names);

// The light-ECU check of the main window's commands: with a light-family ECU
// outside the ZED edition it beeps, shows the refusal and answers true.
bool LightEcuRefused();
