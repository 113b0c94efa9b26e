// The shared module: the process-wide state of the whole run and the free
// procedures that several windows use. One thread touches it (the event
// loop), so nothing here is locked. Windows read and write it directly.
#pragma once
#include <QByteArray>
#include <QString>
#include "platform/Dao.h"
#include <array>

#include "ecu/ParamMap.h"
#include <cstdint>
#include <vector>

class QWidget;
class QComboBox;
class QListWidget;

// Codes of the operation that waits for a reply from the ECU.
enum PendingCode : int {
    PendIdle = -1,
    PendViewerEepromRead = 70,
    PendViewerEepromWrite = 71,
    PendViewerRamRead = 75,
    PendViewerRamWrite = 76,
    PendInitialRead = 80,
    PendTuneLoad = 81,
    PendSetLoad = 85,
    PendTpsMin = 89,
    PendFaultRead = 90,
    PendFaultClear = 91,
    PendArchiveRead = 95,
    PendProgram = 96,
    PendInitialise = 97,
    PendProgramIdent = 99,
    PendTuneApply = 100,
    PendTuneApplyInitial = 101,
    PendTuneStepperReset = 103,
    PendTuneStore = 110,
    PendSetStore = 115,
    PendSetReset = 116,
    PendSetDefault = 119,
    PendTuneRestore = 120,
    PendTuneRefresh = 121,
    PendIdentRead = 130,
    PendIdentWrite = 131,
    PendFirstAcqRead = 150,
    PendManualRead = 151,
};

// One live sample: display texts (8 characters), raw texts as cut from the
// frame (4 characters) and its running number.
struct SampleRecord {
    std::array<QString, 16> DisplayText;
    std::array<QString, 16> RawText;
    int32_t SampleNumber = -1;
    SampleRecord()
    {
        DisplayText.fill(QString(8, QLatin1Char(' ')));
        RawText.fill(QString(4, QLatin1Char(' ')));
    }
};

struct ChannelUnits {
    QString UnitText;                 // 6 characters
    int32_t DefaultMin = 0, DefaultMax = 0;
    int32_t AxisLow = 0, AxisHigh = 0;   // the axis range in force
    int32_t DrawnLow = 0, DrawnHigh = 0; // the range the panes were last drawn with
    double ObservedMin = 0, ObservedMax = 0;
    int Divisions = 0, MinorTicks = 0;
    int MarginPercent = 0;
    QString LabelFormat;
};

struct ChannelRecord {
    QString ChannelName;              // 20 characters
    bool InPane = false;
    std::array<ChannelUnits, 2> Units; // 0 physical, 1 ECU units
};

struct ConversionEntry {
    int16_t RawLow = 0, RawHigh = 0;
    float ValueLow = 0, ValueHigh = 0;
};

struct PaneChannel {
    int Channel = -1;
    int PreviousChannel = -1;
};

struct PaneRect {
    int Left = 0, Top = 0, Width = 0, Height = 0; // twips
};

struct Shared {
    // ---- start-up and product settings
    QString AppFolder;                // no trailing separator
    int LanguageIndex = 4;            // 1 Italian, 2 French, 3 Spanish, 4 English
    int ComputerClass = 1;            // 0 slow, 1 fast
    bool EditionLuma = false, EditionZed = false, EditionOem = false;
    QString EditionText;              // version comments, upper case, trimmed
    bool MainClosing = false;
    QString IniBuffer;
    int IniResult = 0;

    // ---- message box
    QString MsgText, MsgTitle;
    int DialogResult = 0;

    // ---- small dialogs
    int ChosenLanguage = 4;
    QString ServiceKeyword;
    int ArchiveKind = 0;             // 1 EEPROM archive, 2 data archive, 3 both
    int TuningPage = 0;

    // ---- serial settings (fixed-length texts as the file gives them)
    QString SerialPort = "    ";     // 4 characters
    QString SerialBaud = "     ";    // 5 characters
    QString SerialParity = "       ";// 7 characters
    int SerialDataBits = 0;
    int SerialStopBits = 0;

    // ---- receive path and commands
    QByteArray RxBuffer;              // Latin-1 bytes as received
    int LinkState = -1;
    int LinkStateCount = 0;
    QByteArray CommandQueue;
    int PendingCommand = PendIdle;
    int SequenceStep = -1, SequenceStep2 = -1;
    int TransferAddress = 0, TransferRemaining = 0;
    bool LiveDataSeen = false;
    bool InitialReadoutDue = true;

    // ---- connected ECU
    int EcuFamily = 0;               // 0 base, 1 light
    int EcuVariant = -1;             // -1 none, 0 AFTM, 1 S_OEM, 2 OEM
    QString EcuIdCode;
    bool EcuIdPresent = true;
    double ChangeoverRevs = 0;       // switchover RPM threshold, set by the image decoder
    // RAM cells of the thresholds the ECU applies at the moment and of the
    // cut-off and idle sequences' cells; set by the image decoder
    int WorkingLeanRamAddr = 0, WorkingRichRamAddr = 0;
    int CutOffResetRamAddr = 0;
    int IdleStepLowRamAddr = 0, IdleStepHighRamAddr = 0;
    int SpecialMode = -1;            // -1 live data, 1..5 self-calibration

    // ---- ECU memory: parameter records and images
    ParamSet EcuParams;               // the connected ECU (refilled after each readout)
    ParamSet OfflineParams;           // the archived image open in the offline editor
    QString ImageFile;                // image the EEPROM viewer shows; FILE being archived
    QByteArray ProgramImageText;      // image being programmed, 1024 hex digits

    // ---- live data
    std::array<SampleRecord, 2> CurrentSample;
    bool SampleReady = false;
    bool GraphsShown = false;
    std::vector<SampleRecord> HistoryRing = std::vector<SampleRecord>(621);
    int HistoryIndex = -1;
    std::vector<SampleRecord> LogBuffer = std::vector<SampleRecord>(241);
    int LogIndex = -1;
    std::vector<SampleRecord> RecordingBuffer = std::vector<SampleRecord>(241);
    int RecordingIndex = -1;
    QString RecordingPath;
    std::array<ChannelRecord, 17> ChannelTable;
    std::array<ConversionEntry, 16> ConversionTable;
    int UnitSystem = 0;              // 0 physical, 1 ECU units
    std::array<PaneChannel, 4> PaneChannels;
    std::array<PaneRect, 4> PaneLayout;
    int32_t ScrollOffset = 0;        // samples the graphs' X window has moved

    // ---- archive databases: the shared database and table handles. Each
    // holds one open database or table, or nothing; opening into a handle
    // replaces what it held. ArchiveDb/ArchiveRs: the current archive
    // operation; DataDb/DataRs: the recording card (data archive);
    // SourceDb/SourceRs: the source of a backup or restore.
    dao::Database ArchiveDb;
    dao::Recordset ArchiveRs;
    dao::Database DataDb;
    dao::Recordset DataRs;
    dao::Database SourceDb;
    dao::Recordset SourceRs;
};

// The one instance of the shared state.
extern Shared S;

// Base id N of the string table in the current language.
QString Txt(int baseId);

// ---- small shared procedures
bool PathExists(const QString& path, int attributes);
int FindListItem(const QString& text, const QComboBox* list);
int FindListItem(const QString& text, const QListWidget* list);
QString StripAmpersand(const QString& text);
QString StripLineBreaks(const QString& text);
bool OfflineEditAllowed(int ecuClass);

// A path of the program's own files: AppFolder joined with the relative
// part (which uses '/' or '\\' as separator).
QString AppPath(const QString& relative);

// ---- start-up (core/Startup.cpp)
int StartProgram(int argc, char** argv);
// Reads Lingua and Computer; with `repair`, an invalid value is written
// back as its default.
void LoadAppSettings(bool repair = true);
void DetectEdition();
void EnsureAppIni();

// ---- message box (core/Messaggio.cpp)
int ShowMessage(const QString& text, int flags, const QString& title, int position);

// ---- profile strings: every read and write goes through IniBuffer/IniResult
// The file is AppFolder's `fileName` (found regardless of letter case).
QString ReadProfile(const QString& section, const QString& key, const QString& def, const QString& fileName);
bool WriteProfile(const QString& section, const QString& key, const QString& value, const QString& fileName);
QString ProfilePath(const QString& fileName);
