// Every file the program writes, on a disk that fills up: at the first
// write, part-way through the file, at the sync of the complete temporary
// file or at its rename. The old file stays byte for byte, nothing is left
// beside it, and the technician is told, naming the full disk. A settings
// change stopped at any step leaves its file all old or all new.
#include "FileSteps.h"
#include "SmallDisk.h"
#include "app/Tavo.h"
#include "archive/FileTools.h"
#include "core/Archives.h"
#include "core/ConfSer.h"
#include "core/Messaggio.h"
#include "core/SceltaLingua.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/TipoComp.h"
#include "core/Windows.h"
#include "ecu/EepromArchive.h"
#include "ecu/HexImage.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "live/Memorf.h"
#include "live/Recording.h"
#include "memview/ImageFileDialog.h"
#include "memview/LabelEditor.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ModDati.h"
#include "memview/ViewerState.h"
#include "offline/AltroF1.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "offline/print/TuningSheet.h"
#include "platform/CommControl.h"
#include "platform/Dao.h"
#include "platform/Files.h"
#include "support/LineEcu.h"
#include "support/ImageFiles.h"
#include "support/PlatformBoxes.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedEcu, SharedLink, SharedLive, SharedViewers);

namespace {

// Where the disk fills; or (SyncFails) where the disk fails the sync of
// the complete new file with an I/O error.
enum class Strike { FirstWrite, PartWay, Sync, Rename, SyncFails };

const char* strikeName(Strike s)
{
    switch (s) {
    case Strike::FirstWrite: return "at the first write";
    case Strike::PartWay: return "part-way";
    case Strike::Sync: return "at the sync";
    case Strike::Rename: return "at the rename";
    case Strike::SyncFails: return "a failed sync";
    }
    return "";
}

// How every failed write names a full disk.
QString fullDisk()
{
    return Txt(480) + " : " + Txt(490);
}

// Notes a technician keeps in a settings file, so that it is longer than
// one page of the disk and a write can fail part-way through it.
QByteArray notes()
{
    QByteArray text;
    for (int i = 0; i < 150; ++i)
        text += ";" + QByteArray(70, 'a' + i % 26) + "\r\n";
    return text;
}

const QByteArray kSerialDefaults =
    "[SERIALE]\r\nCOM=COM1\r\nBAUD_RATE=38400\r\nPARITA=Nessuna\r\nBIT_DATI=8\r\nBIT_STOP=1\r\n";

// Every file under `folder` but the disk's filler, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == SmallDisk::FillerName())
            continue;
        QFile f(path);
        all.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>");
    }
    return all;
}

// The program's folder on a small disk of its own, with the simulated ECU
// linked as its COM1, the boxes the test meets recorded.
struct Bench {
    explicit Bench(const QString& edition) : sim(edition)
    {
        S.AppFolder = disk;
        EXPECT_TRUE(line.open(disk + "/COM1"));
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return AnswerOk;
        });
    }
    ~Bench()
    {
        // Nothing of the program may still use the disk when it goes.
        files::SetFaultInjector({});
        if (sim.program) {
            S.MainClosing = true;
            sim.program.reset();
        }
        Telefono().setPortOpen(false);
    }
    QString path(const QString& name) const { return disk + "/" + name; }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QString native(const QString& name) const { return QDir::toNativeSeparators(path(name)); }
    // What a window's status line says, the room of its lines kept.
    QString said(const QLabel* status)
    {
        room = RoomOf(status);
        return status->text();
    }

    // The disk full as `strike` says, for what the test does next.
    void fill(Strike strike)
    {
        switch (strike) {
        case Strike::FirstWrite:
            small.Leave(0);
            break;
        case Strike::PartWay:
            small.Leave(4096);
            break;
        case Strike::Sync:
        case Strike::Rename:
        case Strike::SyncFails: {
            const char* step = strike == Strike::Rename ? "rename" : "fsync";
            const int err = strike == Strike::SyncFails ? EIO : ENOSPC;
            files::SetFaultInjector([this, step, err](const char* s, const QString& p) {
                return qstrcmp(s, step) == 0 && p.startsWith(disk) ? err : 0;
            });
            break;
        }
        }
    }
    // Room again.
    void empty()
    {
        small.Empty();
        files::SetFaultInjector({});
    }
    // The system said ENOSPC: a disk that only the file-size limit fills
    // gives EFBIG, which is no full disk.
    bool fullDisk(Strike strike) const
    {
        return strike == Strike::Sync || strike == Strike::Rename || (strike != Strike::SyncFails && small.Mounted());
    }
    // The cause the technician is told (platform/Files.h).
    int cause(Strike strike) const
    {
        if (strike == Strike::SyncFails)
            return files::kDiskNotReady;
        return fullDisk(strike) ? files::kDiskFull : files::kFileErrorOther;
    }

    SimEnv sim;
    QString disk = sim.env.path("disk");
    SmallDisk small{disk};
    ecusim::EcuSim line; // the ECU's line at the disk's COM1
    QStringList told;
    PathRoom room; // of the last status line said
};

void showActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// A key as the keyboard gives it: to the control that has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// The status text whole once the window has laid itself out for it.
void expectShownWhole(const QLabel* label)
{
    WaitFor([label] { return linesWhole(label); }, 2000);
    expectWhole(label);
}

// One way the program writes a file: `prepare` puts the old files on the
// disk and opens what the write needs, `write` does what the technician
// does and answers what he is shown, `told` is what he must be shown (with
// the cause `cause`, platform/Files.h) unless what he is shown names the
// file (`namedWith`). `file` is the file written.
struct WritePath {
    const char* name;
    const char* file;
    // The new file fits in one page of the disk: it cannot fail part-way.
    bool onePage;
    std::function<void(Bench&)> prepare;
    std::function<QString(Bench&)> write;
    std::function<QString(const Bench&, int cause)> told;
    // A status line that names the file: what was not stored (this text),
    // then the path, which may give way in its middle, and the cause.
    int namedWith = 0;
    // The file it names, when not `file` (the copy a save-as did not write).
    const char* named = nullptr;
};

QString withPath(int textId, const Bench& b, const char* file, int cause)
{
    // As a box shows it: the path fitted to the box.
    return NotWrittenFileText(textId, b.path(file), cause);
}

// The image editor's and the label editor's viewer, and the ECU they need
// on the line.
struct Viewers {
    LineEcu ecu;
    QPointer<LeggoEEPROM> viewer = new LeggoEEPROM();
};
std::unique_ptr<Viewers> viewers;

// The graph window, opened on the stored panes before the disk fills.
std::unique_ptr<Grafici> graphs;
void closeGraphs()
{
    S.MainClosing = true;
    graphs.reset();
    S.MainClosing = false;
}

// The recording card opened on the data archive, the vehicle typed in box
// by box and stored with a click.
QPointer<Memorf> storeRecordingCard()
{
    QPointer<Memorf> m = new Memorf();
    showActive(m);
    for (const auto& [box, text] : {std::pair{0, "Fiat"}, {1, "Punto"}, {8, "ab12"}}) {
        QTest::mouseClick(m->Inf_Scheda[box], Qt::LeftButton);
        QTest::keyClicks(m->Inf_Scheda[box], text);
    }
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    return m;
}

const char kRecording[] = "ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT";

// Every vehicle card of the data archive, "MARCA|MODELLO|FILE" trimmed.
QStringList dataCards(const Bench& b)
{
    dao::Database db;
    if (db.OpenDatabase(b.path("ARCHIVI/ARCHDATI.MDB")) != dao::Error::None)
        return {"archive not open"};
    dao::Recordset rs;
    rs.Open(db, "DATI");
    QStringList out;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        out << rs.Text("MARCA").trimmed() + "|" + rs.Text("MODELLO").trimmed() + "|" + rs.Text("FILE");
    return out;
}

void prepareRecordingCard(Bench& b)
{
    ASSERT_TRUE(EnsureDataArchive(b.disk, "ARCHDATI.MDB"));
    S.EcuFamily = 0;
    S.EcuVariant = 0;
}

const QByteArray kTavoIni = "[IMPOSTAZIONI]\r\nLingua=4\r\nComputer=1\r\n" + notes()
    + "[GRAFICI]\r\nGrafico_1=0\r\nGrafico_3=1\r\nGrafico_2=2\r\nGrafico_4=4\r\n[SCHEMI]\r\nDirectory=\r\n";

const WritePath kPaths[] = {
    {"language", "TAVO.INI", false, [](Bench& b) { b.write("TAVO.INI", kTavoIni); },
     [](Bench&) {
         QPointer<SceltaLingua> w = new SceltaLingua();
         showActive(w);
         press(Qt::Key_F2, Qt::AltModifier); // French
         press(Qt::Key_F1);
         EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 5000));
         EXPECT_EQ(S.ChosenLanguage, S.LanguageIndex) << "the program goes on in its language";
         return QString();
     },
     [](const Bench& b, int cause) { return withPath(692, b, "TAVO.INI", cause); }},

    {"computer type", "TAVO.INI", false, [](Bench& b) { b.write("TAVO.INI", kTavoIni); },
     [](Bench&) {
         S.ComputerClass = 1;
         QPointer<TipoComp> w = new TipoComp();
         showActive(w);
         // On the option's round mark: a click beside its text does nothing.
         QTest::mouseClick(w->Velocita[0], Qt::LeftButton, {}, QPoint(8, w->Velocita[0]->height() / 2));
         EXPECT_TRUE(w->Velocita[0]->isChecked());
         QTest::mouseClick(w->Salva, Qt::LeftButton);
         EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 5000));
         EXPECT_EQ(S.ComputerClass, 0) << "for this run";
         return QString();
     },
     [](const Bench& b, int cause) { return withPath(693, b, "TAVO.INI", cause); }},

    {"serial settings", "CONFIG.INI", false,
     [](Bench& b) {
         b.write("CONFIG.INI", kSerialDefaults + notes());
         LoadSerialSettings();
         ASSERT_EQ(OpenSerialPort(), 0);
     },
     [](Bench&) {
         QPointer<ConfSer> w = new ConfSer();
         showActive(w);
         EXPECT_EQ(QApplication::focusWidget(), w->Seriali) << "the window opens on the port";
         press(Qt::Key_Return); // on to the baud rate
         press(Qt::Key_Up);     // 19200
         EXPECT_EQ(w->BaudRate->currentText(), "19200");
         press(Qt::Key_F1);
         EXPECT_FALSE(w.isNull()) << "the window stays for another try";
         EXPECT_EQ(S.SerialBaud, "38400") << "the settings in force stay";
         EXPECT_TRUE(Telefono().PortOpen());
         UnloadWindow(w);
         return QString();
     },
     [](const Bench& b, int cause) { return withPath(876, b, "CONFIG.INI", cause); }},

    {"label file", "CONFEE.INI", false,
     [](Bench& b) {
         b.write("CONFEE.INI", "[CONFIG]\r\nNome_1=old\r\n" + notes());
         viewers = std::make_unique<Viewers>();
     },
     [](Bench&) {
         QPointer<LabEEPROM> e = new LabEEPROM(viewers->viewer);
         showActive(e);
         QTest::mouseClick(e->NomeVar[0][5], Qt::LeftButton);
         QTest::keyClicks(e->NomeVar[0][5], "rpm");
         QTest::mouseClick(e->Salva, Qt::LeftButton);
         EXPECT_FALSE(e.isNull()) << "the edits stay on show to be saved again";
         UnloadWindow(e);
         return QString();
     },
     [](const Bench& b, int cause) { return withPath(871, b, "CONFEE.INI", cause); }},

    {"image written back", "A.TVO", true,
     [](Bench& b) {
         b.write("CONFEE.INI", "[CONFIG]\r\nNByte_20=1\r\nNByte_21=-1\r\n");
         b.write("A.TVO", ecusim::EcuSim::toHexImage(ecusim::EcuSim::defaultEeprom()));
         viewers = std::make_unique<Viewers>();
         AnswerImageFiles({b.path("A.TVO")});
         viewers->viewer->MenuF[0]->trigger();
         ASSERT_FALSE(S.ImageFromEcu);
     },
     [](Bench& b) {
         MemoryViewer* v = viewers->viewer;
         v->CartellaEE->setCurrentIndex(0);
         QPointer<ModDati> e = new ModDati(v);
         e->Prepare(v, 20, v->ValueBox(0, 20)->text());
         showActive(e);
         // The old value rubbed out as the keyboard does it.
         QTest::mouseClick(e->Dato, Qt::LeftButton);
         QTest::keyClick(e->Dato, Qt::Key_End);
         for (qsizetype i = e->Dato->text().size(); i > 0; --i)
             QTest::keyClick(e->Dato, Qt::Key_Backspace);
         EXPECT_TRUE(e->Dato->text().isEmpty());
         // The viewer shows decimal values: 0xBEEF.
         QTest::keyClicks(e->Dato, "48879");
         EXPECT_EQ(e->Dato->text().toStdString(), "48879");
         QTest::mouseClick(e->Salva, Qt::LeftButton);
         EXPECT_FALSE(e.isNull()) << "the editor stays";
         if (e)
             expectShownWhole(e->Segnalazione);
         const QString shown = e ? b.said(e->Segnalazione) : QString();
         UnloadWindow(e);
         return shown;
     },
     [](const Bench&, int) { return Txt(731); }, 731},

    {"image saved as", "A.TVO", true,
     [](Bench& b) {
         b.write("A.TVO", ecusim::EcuSim::toHexImage(ecusim::EcuSim::defaultEeprom()));
         viewers = std::make_unique<Viewers>();
         AnswerImageFiles({b.path("A.TVO")});
         viewers->viewer->MenuF[0]->trigger();
         ASSERT_EQ(S.ImageFile, b.path("A.TVO"));
     },
     [](Bench& b) {
         LeggoEEPROM* v = viewers->viewer;
         AnswerImageFiles({b.path("COPY.TVO")});
         v->MenuF[1]->trigger();
         EXPECT_EQ(S.ImageFile, b.path("A.TVO")) << "the viewer stays on its image";
         expectShownWhole(v->Segnalazione);
         return b.said(v->Segnalazione);
     },
     {}, 873, "COPY.TVO"},

    {"tuning sheet", "AB123CD.pdf", false,
     [](Bench& b) {
         b.write("AB123CD.pdf", "%PDF- the sheet printed last week\n" + notes());
         SetPrintDestinationDialogs(
             {[] { return 0; }, {}, [&b](QWidget*, const QString&) { return b.path("AB123CD.pdf"); }});
     },
     [](Bench& b) {
         MessaPOff w;
         w.ImageText = OfflineFixture("OEM");
         w.DecodeOfflineImage(w.ImageText);
         w.ShowImageEditing();
         w.Inf_Scheda[8]->setText("AB123CD");
         showActive(&w);
         QTest::mouseClick(w.Stampa, Qt::LeftButton);
         expectShownWhole(w.Segnalazione);
         return b.said(w.Segnalazione);
     },
     {}, 874},

    {"recording card", kRecording, true,
     [](Bench& b) {
         prepareRecordingCard(b);
         b.write(kRecording, "Samples ; the recording of another day\r\n");
     },
     [](Bench& b) {
         // The recording of another day, which no card names, is written
         // over once the technician says so.
         auto asked = std::make_shared<int>(0);
         SetMessageAnswerer([&b, asked](const QString& text, int, const QString&) {
             if (text.startsWith(Txt(843) + "\n"))
                 return ++*asked, int(AnswerYes);
             b.told << text;
             return int(AnswerOk);
         });
         QPointer<Memorf> m = storeRecordingCard();
         EXPECT_EQ(*asked, 1);
         EXPECT_FALSE(m.isNull()) << "the card stays for another try";
         EXPECT_TRUE(S.RecordingPath.isEmpty()) << "no recording started";
         if (m)
             QTest::mouseClick(m->Esci, Qt::LeftButton);
         EXPECT_TRUE(WaitFor([&m] { return m.isNull(); }, 5000));
         EXPECT_EQ(dataCards(b), QStringList{}) << "no card without its recording";
         return QString();
     },
     [](const Bench& b, int cause) { return withPath(870, b, kRecording, cause); }},

    {"graph panes", "TAVO.INI", false,
     [](Bench& b) {
         b.write("TAVO.INI", kTavoIni);
         ResetLiveState();
         InitConversionTable();
         graphs = std::make_unique<Grafici>();
         showActive(graphs.get());
     },
     [](Bench&) {
         // Revs taken out of their pane by a click on their value.
         QTest::mouseClick(graphs->DatiMot[0], Qt::LeftButton);
         EXPECT_EQ(S.PaneChannels[0].Channel, -1) << "the panes follow the click for this run";
         return QString();
     },
     [](const Bench& b, int cause) { return withPath(875, b, "TAVO.INI", cause); }},
};

} // namespace

// Each write on a disk that fills up at each of its points: the old file as
// it was, nothing else left, the technician told.
TEST(FullDisk, EveryWriteKeepsTheOldFileAndSaysSo)
{
    for (const WritePath& p : kPaths) {
        for (Strike strike : {Strike::FirstWrite, Strike::PartWay, Strike::Sync, Strike::Rename, Strike::SyncFails}) {
            SCOPED_TRACE(std::string(p.name) + ", " + strikeName(strike));
            Bench b("ZED");
            if (strike == Strike::PartWay && p.onePage)
                continue; // a file of one page is written whole or not at all
            p.prepare(b);
            if (::testing::Test::HasFatalFailure())
                return;
            const QMap<QString, QByteArray> before = filesUnder(b.disk);
            ASSERT_TRUE(before.contains(p.file));

            b.fill(strike);
            QString shown = p.write(b);
            b.empty();

            const int cause = b.cause(strike);
            if (shown.isEmpty()) {
                EXPECT_EQ(b.told.size(), 1) << b.told.join(" / ").toStdString();
                shown = b.told.value(0);
            } else {
                EXPECT_TRUE(b.told.isEmpty()) << b.told.join(" / ").toStdString();
            }
            if (p.namedWith)
                expectNamesFile(b.told.isEmpty() ? b.room : BoxRoom(), shown, Txt(p.namedWith),
                                b.path(p.named ? p.named : p.file), cause);
            else
                EXPECT_EQ(shown.toStdString(), p.told(b, cause).toStdString());
            const QMap<QString, QByteArray> after = filesUnder(b.disk);
            EXPECT_EQ(after.keys(), before.keys()) << "nothing left beside the old file";
            EXPECT_TRUE(after.value(p.file) == before.value(p.file)) << "the old file byte for byte";
            viewers.reset();
            closeGraphs();
            SetPrintDestinationDialogs({});
        }
    }
}

// The first start on a full disk: whatever could not be made is named in
// one box with the full disk, what was made is whole, and the port opens
// with the settings the missing file would hold.
TEST(FullDisk, FirstStartNamesWhatItCouldNotMake)
{
    const QStringList made = {"ARCHIVI/ARCHIVIO.MDB", "ARCHIVI/ARCHDATI.MDB", "CONFIG.INI", "TAVO.INI"};
    for (Strike strike : {Strike::FirstWrite, Strike::PartWay, Strike::Sync, Strike::Rename}) {
        SCOPED_TRACE(strikeName(strike));
        Bench b("");
        PlatformBoxes platform;
        b.fill(strike);
        b.sim.startProgram();
        b.empty();

        QStringList missing;
        for (const QString& name : made)
            if (!QFileInfo::exists(b.path(name)))
                missing << b.path(name);
        EXPECT_FALSE(missing.isEmpty());
        const bool full = b.fullDisk(strike);
        // Each file on a line of its own, fitted to the box.
        ASSERT_EQ(b.told.size(), 1);
        const QStringList lines = b.told[0].split('\n');
        ASSERT_EQ(lines.size(), missing.size() + 2) << b.told[0].toStdString();
        EXPECT_EQ(lines.front(), Txt(851));
        for (qsizetype i = 0; i < missing.size(); ++i)
            expectPathLine(BoxRoom(), lines[i + 1], "", "", missing[i]);
        EXPECT_EQ(lines.back(), full ? fullDisk() : Txt(485));
        // (A file-size limit of nothing holds for the port's lock file too,
        // which lies on no disk the program fills.)
        if (b.small.Mounted() || strike != Strike::FirstWrite) {
            EXPECT_TRUE(platform.texts.isEmpty()) << "no port error: " << platform.texts.join("/").toStdString();
            EXPECT_TRUE(Telefono().PortOpen());
            EXPECT_EQ(Telefono().Settings(), "38400,N,8,1");
        }

        // What was made is whole; nothing else is left.
        QStringList present = filesUnder(b.disk).keys();
        present.removeAll("COM1");
        for (const QString& name : present)
            EXPECT_TRUE(made.contains(name)) << name.toStdString();
        if (QFileInfo::exists(b.path("CONFIG.INI"))) {
            EXPECT_EQ(QFile(b.path("CONFIG.INI")).size(), kSerialDefaults.size());
        }
        for (const char* db : {"ARCHIVI/ARCHIVIO.MDB", "ARCHIVI/ARCHDATI.MDB"})
            if (QFileInfo::exists(b.path(db))) {
                EXPECT_EQ(dao::CheckDatabaseFile(b.path(db)), dao::Error::None) << db;
            }

        // With room again the next start makes them all, without a word.
        S.MainClosing = true;
        b.sim.program.reset();
        Telefono().setPortOpen(false);
        b.told.clear();
        b.sim.startProgram();
        EXPECT_TRUE(b.told.isEmpty()) << b.told.join(" / ").toStdString();
        EXPECT_EQ(filesUnder(b.disk).value("CONFIG.INI"), kSerialDefaults);
        for (const QString& name : made)
            EXPECT_TRUE(QFileInfo::exists(b.path(name))) << name.toStdString();
    }
}

// The serial settings stopped at each file step of their save: the file
// holds the old settings or the new ones, never some of each.
TEST(SerialSettingsStopped, EveryStepLeavesAllOldOrAllNew)
{
    const QByteArray saved =
        "[SERIALE]\r\nCOM=COM1\r\nBAUD_RATE=19200\r\nPARITA=PARI\r\nBIT_DATI=7\r\nBIT_STOP=2\r\n";
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        ASSERT_LT(step, 40) << "the save should take a few file steps";
        SimEnv s;
        s.env.writeFile("CONFIG.INI", kSerialDefaults);
        // The port is left to the child, which opens it after the save (the
        // port's lock would keep it from a port this process holds).
        LoadSerialSettings();
        const StepRun run = RunStoppedAtFileStep(step, [] {
            PlatformBoxes platform;
            QPointer<ConfSer> w = new ConfSer();
            showActive(w);
            // Another value in every list but the port: 19200 baud, even
            // parity, 7 data bits, 2 stop bits.
            press(Qt::Key_Return); // from the port on to the baud rate
            press(Qt::Key_Up);
            press(Qt::Key_Return);
            press(Qt::Key_Down);
            press(Qt::Key_Return);
            press(Qt::Key_Up);
            press(Qt::Key_Return);
            press(Qt::Key_Down);
            press(Qt::Key_Down);
            // (The simulated ECU's terminal takes neither parity nor 7 data
            // bits: the port does not open again after the save.)
            press(Qt::Key_F1);
        });
        ASSERT_NE(run, StepRun::Failed);
        const QByteArray now = s.env.readFile("CONFIG.INI");
        EXPECT_TRUE(now == kSerialDefaults || now == saved) << now.constData();
        if (run == StepRun::Finished) {
            EXPECT_EQ(now, saved);
            break;
        }
    }
}

// The recording card on a disk that has room for the new file's header but
// not for the card: the archive names itself and the full disk, and neither
// card nor file is left.
TEST(FullDisk, TheRecordingCardStoresNothingWithoutRoomForItsCard)
{
    Bench b("");
    prepareRecordingCard(b);
    // Two pages: the list's of the files being written and the header's,
    // none for the archive's journal.
    b.small.Leave(8192);
    QPointer<Memorf> m = storeRecordingCard();
    b.empty();
    EXPECT_EQ(b.told.join(" / ").toStdString(),
              withPath(691, b, "ARCHIVI/ARCHDATI.MDB", b.cause(Strike::PartWay)).toStdString());
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    ASSERT_FALSE(m.isNull());
    QTest::mouseClick(m->Esci, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&m] { return m.isNull(); }, 5000));
    EXPECT_EQ(dataCards(b), QStringList{});
    EXPECT_EQ(QDir(b.path("ARCHIVI/DIR_DATI/Fiat/Punto")).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// A recording the disk stops, before any sample was written or after some
// were: the vehicle's card stays with its file, which keeps its header and
// every sample line written before; the technician is told which file, that
// the recording stopped, and that the disk is full.
TEST(FullDisk, ARecordingStoppedByAFullDiskKeepsWhatItRecordedWithItsCard)
{
    // A live frame the ECU streams.
    auto sample = [] {
        QByteArray f = QByteArray("\x02") + "D0850128000040200100" + "00010215" + "\x03";
        OnLiveFrame(f);
    };
    for (const int before : {0, 241}) {
        for (Strike strike : {Strike::FirstWrite, Strike::PartWay}) {
            SCOPED_TRACE(std::to_string(before) + " samples written, " + strikeName(strike));
            Bench b("");
            ResetLiveState();
            InitConversionTable();
            S.InitialReadoutDue = false;
            prepareRecordingCard(b);
            QPointer<Memorf> m = storeRecordingCard();
            ASSERT_TRUE(WaitFor([&m] { return m.isNull(); }, 5000));
            const QString path = b.path(kRecording);
            ASSERT_EQ(S.RecordingPath, path);
            // The 242nd sample writes the 241 before it.
            for (int i = 0; i < before + (before ? 1 : 0); ++i)
                sample();
            const QByteArray recorded = filesUnder(b.disk).value(kRecording);
            ASSERT_EQ(recorded.size(), 170 + 298 + before * 234);

            b.fill(strike);
            while (S.RecordingIndex < 240)
                sample();
            EXPECT_FALSE(S.RecordingPath.isEmpty()) << "nothing written yet";
            sample(); // the buffer full: its samples go to the file
            EXPECT_TRUE(S.RecordingPath.isEmpty()) << "the recording has stopped";
            EXPECT_TRUE(WaitFor([&b] { return !b.told.isEmpty(); }, 5000));
            b.empty();

            EXPECT_EQ(b.told.join(" / ").toStdString(), withPath(690, b, kRecording, b.cause(strike)).toStdString());
            EXPECT_EQ(QDir(b.path("ARCHIVI/DIR_DATI/Fiat/Punto")).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"AB12.DAT"});
            EXPECT_TRUE(filesUnder(b.disk).value(kRecording) == recorded) << "what was recorded, whole lines only";
            EXPECT_EQ(dataCards(b), QStringList{"Fiat|Punto|AB12"});
        }
    }
}

// An archived image whose card finds no room after the image found its
// page: the archive's refusal is told as a full disk, and the older image
// and cards stay as they were. The EEPROM save (its image read from the
// ECU) and the offline editor's new vehicle.
TEST(FullDisk, AnImageWhoseCardFindsNoRoomIsToldAsAFullDisk)
{
    Bench b("");
    const bool full = b.fullDisk(Strike::PartWay);
    ASSERT_TRUE(EnsureEepromArchive(b.disk, "ARCHIVIO.MDB"));
    const QByteArray image = ImageFileText(QByteArray(1024, '1'));
    const QString scratch = b.path("FILEEE1.APP");
    SavedCard card;
    card.boxes = {"FIAT", "PUNTO", "2001", "", "", "", "", ""};
    card.make = "FIAT";
    card.model = "PUNTO";
    card.file = "AB12";
    card.overwrite = true;
    auto cards = [&b] {
        dao::Database db;
        if (db.OpenDatabase(b.path("ARCHIVI/ARCHIVIO.MDB")) != dao::Error::None)
            return QStringList{"archive not open"};
        dao::Recordset rs;
        rs.Open(db, "EEPROM");
        QStringList out;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out << rs.Text("FILE") + "|" + rs.Text("ANNO");
        return out;
    };
    // The vehicle's image and card, stored as the save window opens and
    // closes the archive.
    auto store = [&b, &scratch, &card] {
        dao::Database db;
        EXPECT_EQ(db.OpenDatabase(b.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
        dao::Recordset rs;
        EXPECT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        return StoreSavedImage(db, rs, b.disk, scratch, card);
    };
    b.write("FILEEE1.APP", image);
    ASSERT_EQ(store().outcome, ImageSaveOutcome::Stored);
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(b.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        b.write("FILEEE1.APP", ImageFileText(QByteArray(1024, '2')));
        card.boxes[2] = "2020";
        // Two pages: the list's of the files being written and the new
        // image's, none for the card.
        b.small.Leave(8192);
        const ImageSaveResult r = StoreSavedImage(db, rs, b.disk, scratch, card);
        b.empty();
        EXPECT_EQ(r.outcome, ImageSaveOutcome::NotStored);
        if (full) {
            EXPECT_EQ(r.error, files::kDiskFull);
            EXPECT_EQ(r.failedFile, b.path("ARCHIVI/ARCHIVIO.MDB")) << "the archive, not the image, found no room";
        }
    }
    EXPECT_EQ(filesUnder(b.disk).value("ARCHIVI/EEPROM/FIAT/PUNTO/AB12.TVO"), image);
    EXPECT_EQ(cards(), QStringList{"AB12|2001"});

    int refusal = 0;
    int fileError = 0;
    QString failedFile;
    b.small.Leave(8192);
    EXPECT_FALSE(StoreNewVehicle({"FIAT", "PUNTO", "", "", "", "", "", "", "CD456"}, QVariant("0"),
                                 QByteArray(1024, '3'), nullptr, &refusal, &fileError, &failedFile));
    b.empty();
    EXPECT_EQ(refusal, ArchiveNotWrittenText);
    if (full) {
        EXPECT_EQ(fileError, files::kDiskFull);
        EXPECT_EQ(failedFile, b.path("ARCHIVI/ARCHIVIO.MDB")) << "the archive, not the image, found no room";
    } else {
        EXPECT_NE(fileError, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(b.path("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO")));
    EXPECT_EQ(cards(), QStringList{"AB12|2001"});
}

// A viewer's read whose image the disk cannot take: the read ends at the
// first block, the viewer says the readout stopped and names the image file
// and the full disk, its controls come back and no part of the image is
// left.
TEST(FullDisk, AViewersReadWhoseImageCannotBeWrittenSaysSo)
{
    struct Case {
        bool ram;
        int text;
        const char* image;
    };
    for (const Case c : {Case{false, 233, "EEPROMA.APP"}, Case{true, 572, "FILERAM.DAT"}}) {
        SCOPED_TRACE(c.image);
        Bench b("ZED");
        viewers = std::make_unique<Viewers>();
        std::unique_ptr<LeggoRAM> ram;
        MemoryViewer* w = viewers->viewer;
        QAction* read = viewers->viewer->MenuF[3];
        if (c.ram) {
            ram = std::make_unique<LeggoRAM>();
            w = ram.get();
            read = ram->MenuF[0];
        }
        showActive(w);
        b.fill(Strike::FirstWrite);
        read->trigger();
        viewers->ecu.answer(32);
        b.empty();
        EXPECT_EQ(S.PendingCommand, PendIdle);
        expectShownWhole(w->Segnalazione);
        expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), Txt(c.text), b.path(c.image),
                        b.cause(Strike::FirstWrite));
        EXPECT_TRUE(w->MenuP[0]->isEnabled());
        EXPECT_FALSE(QFileInfo::exists(b.path(c.image)));
        EXPECT_TRUE(b.told.isEmpty()) << b.told.join(" / ").toStdString();
        ram.reset();
        viewers.reset();
    }
}

// A damaged archive whose repair the disk cannot take: the archive is told
// as not repairable with its path and the full disk, and stays byte for
// byte for a repair once there is room.
TEST(FullDisk, AnArchiveRepairWithoutRoomNamesTheFullDisk)
{
    Bench b("");
    ASSERT_TRUE(EnsureDataArchive(b.disk, "ARCHDATI.MDB"));
    const QByteArray damaged(5000, '\x01');
    b.write("ARCHIVI/ARCHDATI.MDB", damaged);
    b.fill(Strike::FirstWrite);
    EXPECT_FALSE(EnsureDataArchive(b.disk, "ARCHDATI.MDB"));
    b.empty();
    EXPECT_EQ(b.told.join(" / ").toStdString(),
              withPath(679, b, "ARCHIVI/ARCHDATI.MDB", b.cause(Strike::FirstWrite)).toStdString());
    EXPECT_EQ(filesUnder(b.disk).keys(), QStringList{"ARCHIVI/ARCHDATI.MDB"});
    EXPECT_TRUE(filesUnder(b.disk).value("ARCHIVI/ARCHDATI.MDB") == damaged);
    ForgetReportedArchives();
}

namespace {

// What the technician does with the files of `folder`: the image there
// saved as another there; a value typed into the cell editor of the image
// opened from there, the old value rubbed out as the keyboard does it, and
// saved; the tuning sheet printed there.
void saveImageAsIn(const QString& folder)
{
    QPointer<LeggoEEPROM> v = new LeggoEEPROM();
    AnswerImageFiles({folder + "/A.TVO", folder + "/COPY.TVO"});
    v->MenuF[0]->trigger();
    v->MenuF[1]->trigger();
}

void writeCellInto(const QString& folder)
{
    LineEcu ecu; // the editor writes only with a line
    QPointer<LeggoEEPROM> v = new LeggoEEPROM();
    AnswerImageFiles({folder + "/A.TVO"});
    v->MenuF[0]->trigger();
    v->CartellaEE->setCurrentIndex(0);
    QPointer<ModDati> e = new ModDati(v);
    e->Prepare(v, 20, v->ValueBox(0, 20)->text());
    showActive(e);
    QTest::mouseClick(e->Dato, Qt::LeftButton);
    QTest::keyClick(e->Dato, Qt::Key_End);
    for (qsizetype i = e->Dato->text().size(); i > 0; --i)
        QTest::keyClick(e->Dato, Qt::Key_Backspace);
    QTest::keyClicks(e->Dato, "48879");
    QTest::mouseClick(e->Salva, Qt::LeftButton);
}

void printSheetInto(const QString& folder)
{
    SetPrintDestinationDialogs(
        {[] { return 0; }, {}, [folder](QWidget*, const QString&) { return folder + "/AB123CD.pdf"; }});
    MessaPOff w;
    w.ImageText = OfflineFixture("OEM");
    w.DecodeOfflineImage(w.ImageText);
    w.ShowImageEditing();
    w.Inf_Scheda[8]->setText("AB123CD");
    showActive(&w);
    QTest::mouseClick(w.Stampa, Qt::LeftButton);
}

} // namespace

// Runs killed while they write beside the technician's own files on a
// stick, each with its new file whole beside the old one: an image saved
// as there, a value written into an image opened from there, a tuning
// sheet printed there. The next start removes the temporary file each left
// there, and nothing else: the technician's files beside them stay as they
// were, a file of his that only looks like one of them too.
TEST(StoppedBesideChosenFiles, TheNextStartRemovesWhatTheyLeftAndNothingElse)
{
    TestEnv env;
    QTemporaryDir stickDir;
    const QString stick = stickDir.path();
    const QMap<QString, QByteArray> own = {
        {"A.TVO", ecusim::EcuSim::toHexImage(ecusim::EcuSim::defaultEeprom())},
        {"AB123CD.pdf", "%PDF- the sheet printed last week\n"},
        {"NOTES.TXT", "the customer's notes\r\n"},
        {".MINE.TVO.~Ab12Cd", "a file of the technician's"},
    };
    for (auto it = own.begin(); it != own.end(); ++it) {
        QFile f(stick + "/" + it.key());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(it.value()), it.value().size());
    }
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNByte_20=1\r\nNByte_21=-1\r\n");

    delete new LeggoEEPROM(); // made once here, the runs below start quicker
    const auto atSync = [&stick](const char* step, const QString& path) {
        return qstrcmp(step, "fsync") == 0 && path.startsWith(stick);
    };
    for (void (*write)(const QString&) : {saveImageAsIn, writeCellInto, printSheetInto}) {
        const StepRun run = RunStoppedAt(atSync, [write, &stick] {
            SetMessageAnswerer([](const QString&, int, const QString&) { return int(AnswerYes); });
            write(stick);
        });
        EXPECT_EQ(run, StepRun::Killed);
    }
    const auto left = [&stick, &own] {
        QStringList found;
        for (const QString& name : QDir(stick).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (files::IsTemporaryName(name) && !own.contains(name))
                found << name;
        return found;
    };
    ASSERT_EQ(left().size(), 3) << left().join(" ").toStdString();

    // The next start.
    ASSERT_TRUE(QFile::copy(TAVO_PROGRAM_PATH, env.path("tavo")));
    ecusim::EcuSim sim;
    sim.setLiveRate(0);
    ASSERT_TRUE(sim.open(env.path("COM1")));
    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(env.path("tavo"), {});
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_TRUE(WaitFor([&] { return left().isEmpty() && !QFileInfo::exists(env.path("TEMPFILE.LST")); }, 20000))
        << left().join(" ").toStdString();
    program.kill();
    program.waitForFinished();
    EXPECT_TRUE(filesUnder(stick) == own) << QStringList(filesUnder(stick).keys()).join(" ").toStdString();
}

} // namespace TAVO_TEST_FILE
} // namespace
