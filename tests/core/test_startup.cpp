// Start-up: product settings, edition, INI defaults, resources, instance lock.
#include "app/Startup.h"
#include "FileSteps.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Startup.h"
#include "core/Profile.h"
#include "ecusim/EcuSim.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "platform/Resources.h"
#include "platform/System.h"
#include "support/PrintTexts.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

namespace {
QString iniValue(const TestEnv& env, const QString& key)
{
    return profile::GetString("IMPOSTAZIONI", key, "<none>", env.path("TAVO.INI"));
}

// The program copied into the test's folder, so that it starts there as an
// installed program does; the copy's path, empty when it could not be made.
QString copyProgram(const TestEnv& env)
{
    const QString copy = env.path("tavo");
    return QFile::copy(TAVO_PROGRAM_PATH, copy) ? copy : QString();
}

// The program copied into the test's folder, with a simulated ECU at its
// COM1 (no live data), so that no serial-port notice holds its load up on a
// machine without a first serial port.
struct LinkedCopy {
    explicit LinkedCopy(const TestEnv& env) : path(copyProgram(env))
    {
        sim.setLiveRate(0);
        linked = sim.open(env.path("COM1"));
    }
    QString path;
    ecusim::EcuSim sim;
    bool linked = false;
};

// A started program's load has written the defaults.
bool loaded(const TestEnv& env)
{
    return profile::GetString("SCHEMI", "Directory", "-", env.path("TAVO.INI")) != "-";
}

// The environment a started program runs in: this one, without a display.
QProcessEnvironment offscreen()
{
    auto e = QProcessEnvironment::systemEnvironment();
    e.insert("QT_QPA_PLATFORM", "offscreen");
    return e;
}
} // namespace

TEST(LoadAppSettings, LanguageAndComputerClassTable)
{
    struct Case {
        const char* lingua;     // nullptr: key absent
        const char* computer;
        int language;
        int computerClass;
        const char* linguaAfter;   // what the file holds afterwards
        const char* computerAfter;
    };
    const Case cases[] = {
        {"1", "0", 1, 0, "1", "0"},
        {"0", "1", 4, 1, "4", "1"},
        {"5", "1", 4, 1, "4", "1"},
        {"x", "1", 4, 1, "4", "1"},
        {"2.5", "1", 2, 1, "2.5", "1"},
        {"3.5", "1", 4, 1, "3.5", "1"},
        {" 3 ", "1", 3, 1, "3", "1"},
        {"2", "2", 2, 1, "2", "1"},
        {"2", "a", 2, 1, "2", "1"},
        {nullptr, nullptr, 4, 1, "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        TestEnv env;
        if (c.lingua) {
            QByteArray ini = "[IMPOSTAZIONI]\r\nLingua=" + QByteArray(c.lingua) + "\r\nComputer=" + QByteArray(c.computer) + "\r\n";
            env.writeFile("TAVO.INI", ini);
        }
        LoadAppSettings();
        SCOPED_TRACE(c.lingua ? c.lingua : "(no file)");
        EXPECT_EQ(S.LanguageIndex, c.language);
        EXPECT_EQ(S.ComputerClass, c.computerClass);
        EXPECT_EQ(iniValue(env, "Lingua"), QString(c.linguaAfter));
        EXPECT_EQ(iniValue(env, "Computer"), QString(c.computerAfter));
        if (!c.lingua) {
            EXPECT_FALSE(QFile::exists(env.path("TAVO.INI"))) << "nothing is written when the file is missing";
        }
    }
}

TEST(DetectEdition, EveryCommentsText)
{
    struct Case {
        const char* text;
        bool luma, zed, oem;
    };
    const Case cases[] = {
        {"", false, false, false},     {"NOLT", false, false, false}, {"LUMA", true, false, false},
        {" zed ", false, true, false}, {"ZED", false, true, false},   {"oem", false, false, true},
        {"OTHER", false, false, false},
    };
    TestEnv env;
    for (const Case& c : cases) {
        SetBuildEditionText(c.text);
        S.EditionLuma = S.EditionZed = S.EditionOem = true; // each call sets all three
        DetectEdition();
        SCOPED_TRACE(c.text);
        EXPECT_EQ(S.EditionLuma, c.luma);
        EXPECT_EQ(S.EditionZed, c.zed);
        EXPECT_EQ(S.EditionOem, c.oem);
    }
    SetBuildEditionText("nolt");
    DetectEdition();
    EXPECT_EQ(S.EditionText, "NOLT");
}

TEST(EnsureAppIni, WritesDefaultsOnlyWhenMissing)
{
    TestEnv env;
    EnsureAppIni();
    const QByteArray expected = "[GRAFICI]\r\nGrafico_1=0\r\nGrafico_3=1\r\nGrafico_2=2\r\nGrafico_4=4\r\n"
                                "[SCHEMI]\r\nDirectory=\r\n";
    // Sections may be separated by a blank line; compare without blank lines.
    QByteArray got = env.readFile("TAVO.INI");
    got.replace("\r\n\r\n", "\r\n");
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(got.contains("IMPOSTAZIONI"));

    env.writeFile("TAVO.INI", "[IMPOSTAZIONI]\r\nLingua=2\r\n");
    EnsureAppIni();
    EXPECT_EQ(env.readFile("TAVO.INI"), QByteArray("[IMPOSTAZIONI]\r\nLingua=2\r\n"));
}

TEST(EnsureAppIni, KilledAtEachWriteLeavesNoFileOrAWholeOne)
{
    const QByteArray whole = "[GRAFICI]\r\nGrafico_1=0\r\nGrafico_3=1\r\nGrafico_2=2\r\nGrafico_4=4\r\n"
                             "[SCHEMI]\r\nDirectory=\r\n";
    // Killed at each file step of the write until a run gets through.
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        ASSERT_LT(step, 10) << "the file is written in a few steps";
        TestEnv env;
        const StepRun run = RunStoppedAtFileStep(step, [] { EnsureAppIni(); });
        ASSERT_NE(run, StepRun::Failed);
        if (QFile::exists(env.path("TAVO.INI"))) {
            EXPECT_EQ(env.readFile("TAVO.INI"), whole);
        }
        TidyProgramFolder(env.folder());
        EXPECT_EQ(EnsureAppIni(), 0);
        EXPECT_EQ(env.readFile("TAVO.INI"), whole);
        EXPECT_EQ(QDir(env.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"TAVO.INI"});
        if (run == StepRun::Finished)
            break;
    }
}

TEST(Resources, TextIdRuleForEachLanguage)
{
    TestEnv env;
    for (int lang = 1; lang <= 4; ++lang) {
        S.LanguageIndex = lang;
        EXPECT_EQ(Txt(170), ResText(lang * 1000 - 830)) << lang;
        EXPECT_FALSE(Txt(170).isEmpty()) << lang;
    }
    S.LanguageIndex = 4;
    EXPECT_EQ(Txt(170), "WARNING!");
    EXPECT_EQ(Txt(102), "Programme already into execution");
    const MissingTextsAsked missing;
    EXPECT_EQ(ResText(99999), "");
    EXPECT_EQ(ResText(3100), "");
}

TEST(Resources, PicturesByFixedIdAndLanguageRule)
{
    for (int id = 5000; id <= 5007; ++id)
        EXPECT_FALSE(ResPixmap(id).isNull()) << id;
    for (int lang = 0; lang < 4; ++lang) {
        EXPECT_FALSE(ResPixmap(125 + lang * 1000).isNull()) << "OK face, block " << lang;
        EXPECT_FALSE(ResPixmap(126 + lang * 1000).isNull()) << "greyed OK face, block " << lang;
    }
    EXPECT_TRUE(ResPixmap(4125).isNull());
    EXPECT_TRUE(ResPixmap(5008).isNull());
}

TEST(SmallProcedures, TableOfCases)
{
    TestEnv env;
    QComboBox combo;
    EXPECT_EQ(FindListItem("9600", &combo), -1);
    combo.addItems({"4800", "9600", "19200"});
    EXPECT_EQ(FindListItem("  9600  ", &combo), 1);
    EXPECT_EQ(FindListItem("nessuna", &combo), -1);
    QListWidget list;
    list.addItems({"Nessuna", "Pari"});
    EXPECT_EQ(FindListItem("NESSUNA", &list), 0);

    EXPECT_EQ(StripAmpersand("Ac&quisition && more"), "Acquisition  more");
    EXPECT_EQ(StripLineBreaks("a\r\nb\nc\r"), "abc");

    env.writeFile("sub/file.txt", "x");
    EXPECT_TRUE(PathExists(env.path("sub/file.txt"), 0));
    EXPECT_FALSE(PathExists(env.path("sub"), 0));
    EXPECT_TRUE(PathExists(env.path("sub"), 16));
    EXPECT_FALSE(PathExists(env.path("missing"), 16));
    EXPECT_FALSE(PathExists("", 16));
    EXPECT_TRUE(PathExists(env.path("sub/*.txt"), 0));
    EXPECT_FALSE(PathExists(env.path("sub/*.dat"), 0));
    EXPECT_FALSE(PathExists(env.path("s*"), 0)) << "a folder needs attribute 16";
    EXPECT_TRUE(PathExists(env.path("s*"), 16));
}

TEST(SmallProcedures, OfflineEditAllowedByEdition)
{
    for (const char* edition : {"", "NOLT", "LUMA", "ZED", "OEM"}) {
        TestEnv env(edition);
        const bool editions = QString(edition) == "ZED" || QString(edition) == "OEM";
        EXPECT_FALSE(OfflineEditAllowed(2)) << edition;
        EXPECT_EQ(OfflineEditAllowed(0), editions) << edition;
        EXPECT_EQ(OfflineEditAllowed(1), editions) << edition;
    }
}

TEST(SingleInstance, SecondLockRefused)
{
    TestEnv env;
    ReleaseInstanceLock();
    EXPECT_FALSE(AnotherInstanceRunning(env.folder()));
    // A second program started in the same folder finds the lock held.
    QProcess second;
    second.setProcessEnvironment(offscreen());
    const QString copy = copyProgram(env);
    ASSERT_FALSE(copy.isEmpty());
    second.start(copy, {});
    ASSERT_TRUE(second.waitForStarted());
    // It shows its notice (offscreen, nobody answers; the notice also goes
    // to its standard error) and starts no main window: it writes no
    // TAVO.INI defaults and creates no archive.
    QByteArray said;
    EXPECT_TRUE(WaitFor([&] {
        said += second.readAllStandardError();
        return said.contains("Programme already into execution");
    }, 10000)) << said.toStdString();
    EXPECT_FALSE(QFile::exists(env.path("TAVO.INI")));
    EXPECT_FALSE(QFile::exists(env.path("ARCHIVI")));
    second.kill();
    second.waitForFinished();
    ReleaseInstanceLock();
}

TEST(SingleInstance, RefusedSecondInstanceChangesNothing)
{
    struct Case {
        QByteArray ini;    // values that a started program writes back as their defaults
        QByteArray notice; // how its notice begins, in the language chosen
    };
    const Case cases[] = {
        {"[IMPOSTAZIONI]\r\nLingua=x\r\nComputer=7\r\n", "Programme already into execution"},
        {"[IMPOSTAZIONI]\r\nLingua=2\r\nComputer=7\r\n", "Programme d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini.constData());
        TestEnv env;
        ReleaseInstanceLock();
        ASSERT_FALSE(AnotherInstanceRunning(env.folder()));
        env.writeFile("TAVO.INI", c.ini);
        const QString copy = copyProgram(env);
        ASSERT_FALSE(copy.isEmpty());
        QProcess second;
        auto e = offscreen();
        // The windows it shows are logged, so that the test sees its notice come up.
        e.insert("QT_LOGGING_RULES", "qt.accessibility.cache.debug=true");
        second.setProcessEnvironment(e);
        second.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray log;
        QObject::connect(&second, &QProcess::readyRead, [&] { log += second.readAll(); });
        second.start(copy, {});
        ASSERT_TRUE(second.waitForStarted());
        EXPECT_TRUE(WaitFor([&] { return log.contains("\"PlatformMessage\""); }, 20000))
            << log.right(2000).constData();
        EXPECT_TRUE(log.contains("name=\"" + c.notice));
        EXPECT_EQ(env.readFile("TAVO.INI"), c.ini);
        EXPECT_FALSE(QFile::exists(env.path("CONFIG.INI")));
        EXPECT_FALSE(QFile::exists(env.path("ARCHIVI")));
        second.kill();
        second.waitForFinished();
        ReleaseInstanceLock();
    }
}

TEST(StartProgram, RunsFromAnEmptyFolderWithItsResourcesInside)
{
    TestEnv env;
    LinkedCopy copy(env);
    ASSERT_FALSE(copy.path.isEmpty());
    ASSERT_TRUE(copy.linked);
    QProcess p;
    p.setProcessEnvironment(offscreen());
    p.setWorkingDirectory(QDir::tempPath());
    p.start(copy.path, {});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_TRUE(WaitFor([&] { return loaded(env); }, 20000));
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(env.path("TAVO.INI")));
    EXPECT_EQ(profile::GetString("GRAFICI", "Grafico_4", "", env.path("TAVO.INI")), "4");
    p.kill();
    p.waitForFinished();
}

TEST(ProgramFolder, AFolderThatCannotBeWrittenIsReplacedAndTheTechnicianToldOnce)
{
    TestEnv env;
    // Longer than the box is wide, wherever the tests run.
    const QString own = env.path("workshop programs/" + QString(60, 'p') + "/program");
    const QString fallback = env.path("home/.local/share/tavo");
    QDir().mkpath(own);
    EXPECT_EQ(ChooseProgramFolder(own, fallback).used, own);
    EXPECT_FALSE(ChooseProgramFolder(own, fallback).elsewhere());
    EXPECT_FALSE(QFileInfo::exists(fallback));

    // A read-only program folder (root passes permission bits, so the file
    // layer refuses the probe here).
    files::SetFaultInjector([own](const char* step, const QString& path) {
        return qstrcmp(step, "write") == 0 && path == own ? EROFS : 0;
    });
    const ProgramFolders f = ChooseProgramFolder(own, fallback);
    files::SetFaultInjector({});
    EXPECT_EQ(f.used, fallback);
    EXPECT_EQ(f.own, own);
    EXPECT_TRUE(QFileInfo(fallback).isDir());

    QStringList told;
    SetMessageAnswerer([&told](const QString& text, int, const QString&) {
        told << text;
        return AnswerOk;
    });
    S.AppFolder = f.used;
    EnsureAppIni();
    EXPECT_TRUE(TellFolderInUse(f.own, f.used));
    RememberFolderNotice(f.own);
    ASSERT_EQ(told.size(), 1);
    // Both folders each on a line of their own, fitted to the box.
    const QStringList lines = told[0].split('\n');
    ASSERT_EQ(lines.size(), 4) << told[0].toStdString();
    EXPECT_EQ(lines[0], Txt(833));
    expectPathLine(BoxRoom(), lines[1], "", "", own);
    EXPECT_TRUE(lines[1].contains(QChar(0x2026))) << "a folder longer than the box";
    EXPECT_EQ(lines[2], Txt(834));
    expectPathLine(BoxRoom(), lines[3], "", "", fallback);
    // The next start says nothing; the settings file keeps its defaults.
    EXPECT_FALSE(TellFolderInUse(f.own, f.used));
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(profile::GetString("GRAFICI", "Grafico_4", "", S.AppFolder + "/TAVO.INI"), "4");
    // The program installed in another folder that cannot be written: told again.
    EXPECT_TRUE(TellFolderInUse(env.path("moved"), f.used));
    EXPECT_EQ(told.size(), 2);
    EXPECT_FALSE(TellFolderInUse(own, own));
}

// The files a start could not make, each named on a line of its own in the
// box: whole where the box holds it, fitted in its middle where it does not.
TEST(StartProgram, FilesNotMadeAreNamedFittedToTheBox)
{
    TestEnv env;
    QStringList told;
    SetMessageAnswerer([&told](const QString& text, int, const QString&) {
        told << text;
        return AnswerOk;
    });
    const QString ini = env.path("CONFIG.INI");
    const QString archive = env.path("ARCHIVI/" + QString(80, 'a') + "/ARCHIVIO.MDB");
    TellFilesNotMade({{ini, files::kPathAccess}, {archive, files::kDiskFull}});
    ASSERT_EQ(told.size(), 1);
    const QStringList lines = told[0].split('\n');
    ASSERT_EQ(lines.size(), 4) << told[0].toStdString();
    EXPECT_EQ(lines[0], Txt(851));
    expectPathLine(BoxRoom(), lines[1], "", "", ini);
    expectPathLine(BoxRoom(), lines[2], "", "", archive);
    EXPECT_TRUE(lines[2].contains(QChar(0x2026))) << "a path longer than the box";
    EXPECT_EQ(lines[3], FullDiskText());
}

TEST(StartProgram, ClearsTheTemporaryFilesAStoppedRunLeft)
{
    TestEnv env;
    LinkedCopy copy(env);
    ASSERT_FALSE(copy.path.isEmpty());
    ASSERT_TRUE(copy.linked);
    env.writeFile("ARCHIVI/EEPROM/FIAT/PUNTO/AB12.TVO", "an image");
    env.writeFile("ARCHIVI/EEPROM/FIAT/PUNTO/.EF56.TVO.~Ab12Cd", "the technician's");
    // Half an image a stopped run left, listed as the program lists it.
    {
        files::PendingFile half;
        ASSERT_EQ(half.Write(env.path("ARCHIVI/EEPROM/FIAT/PUNTO/CD34.TVO"), "half an image"), 0);
        half.Leave();
    }
    const QStringList left = QDir(env.path("ARCHIVI/EEPROM/FIAT/PUNTO"))
                                 .entryList({".CD34.TVO.~*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    QProcess p;
    p.setProcessEnvironment(offscreen());
    p.start(copy.path, {});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT/PUNTO/" + left[0])); }, 20000));
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/FIAT/PUNTO/AB12.TVO"), "an image");
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/FIAT/PUNTO/.EF56.TVO.~Ab12Cd"), "the technician's");
    p.kill();
    p.waitForFinished();
}

namespace {
// An environment variable set (or unset) for a scope, the old value put back.
class EnvFor {
public:
    EnvFor(const char* name, const std::optional<QByteArray>& value)
        : name_(name), old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~EnvFor() { set(old_); }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

private:
    void set(const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

// The access bits of `path` itself (a link's own), -1 when nothing is there.
int modeOf(const QString& path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

// Where no desktop session names a runtime folder, the start names the
// one Qt would fall back to, but only while it is the user's own private
// folder; a folder named already is left as it is.
TEST(RuntimeFolder, NamedOnlyWhereItIsTheUsersOwnPrivateFolder)
{
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> make; // what stands at its path before
        bool named;
        int modeAfter;
    };
    const Case cases[] = {
        {"nothing", [](const QString&) {}, true, 0700},
        {"a private folder of an earlier start",
         [](const QString& folder) {
             QDir().mkpath(folder);
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile f(folder + "/kept");
             f.open(QIODevice::WriteOnly);
         },
         true, 0700},
        {"nothing, in a temporary folder whose new folders take its group",
         [](const QString& folder) {
             // Their set-group-ID bit with it, which lets no one else in.
             ::chmod(QFile::encodeName(QFileInfo(folder).path()).constData(), 02755);
         },
         true, 02700},
        {"a folder others may read",
         [](const QString& folder) {
             QDir().mkpath(folder);
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
         },
         false, 0755},
        {"a private folder of another user",
         [](const QString& folder) {
             QDir().mkpath(folder);
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             // Only root can give it away; elsewhere it stays the user's own.
             [[maybe_unused]] const int given = ::chown(QFile::encodeName(folder).constData(), 65534, 65534);
         },
         ::geteuid() != 0, 0700},
        {"a link to a private folder",
         [](const QString& folder) {
             const QString target = folder + ".target";
             QDir().mkpath(target);
             QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             QFile::link(target, folder);
         },
         false, 0777},
        {"a file",
         [](const QString& folder) {
             QFile f(folder);
             f.open(QIODevice::WriteOnly);
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner);
         },
         false, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEnv env;
        QDir().mkpath(env.path("tmp"));
        const EnvFor tmp("TMPDIR", QFile::encodeName(env.path("tmp")));
        const EnvFor runtime("XDG_RUNTIME_DIR", std::nullopt);
        const QString folder = env.path("tmp/runtime-" + QFileInfo(env.folder()).owner());
        c.make(folder);
        EXPECT_EQ(EnsureRuntimeFolder(), c.named ? folder : QString());
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), c.named ? folder : QString());
        EXPECT_EQ(modeOf(folder), c.modeAfter);
        if (c.named) {
            EXPECT_TRUE(QFileInfo(folder).isDir());
        }
    }
    // One named already stays, and nothing is made.
    TestEnv env;
    QDir().mkpath(env.path("tmp"));
    const EnvFor tmp("TMPDIR", QFile::encodeName(env.path("tmp")));
    const EnvFor runtime("XDG_RUNTIME_DIR", QFile::encodeName(env.path("session")));
    EXPECT_EQ(EnsureRuntimeFolder(), QString());
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), env.path("session"));
    EXPECT_TRUE(QDir(env.path("tmp")).isEmpty());
}

// A normal start prints nothing, also where no desktop session names a
// runtime folder.
TEST(StartProgram, PrintsNothingWhereNoRuntimeFolderIsNamed)
{
    TestEnv env;
    LinkedCopy copy(env);
    ASSERT_FALSE(copy.path.isEmpty());
    ASSERT_TRUE(copy.linked);
    QDir().mkpath(env.path("tmp"));
    auto e = offscreen();
    e.remove("XDG_RUNTIME_DIR");
    e.insert("TMPDIR", env.path("tmp"));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(copy.path, {});
    ASSERT_TRUE(p.waitForStarted());
    // Up once the load has written the defaults and a window has been shown
    // (the offscreen platform notes, for each, that it draws no frame).
    const QString offscreenNote = "This plugin does not support propagateSizeHints()";
    QString printed;
    EXPECT_TRUE(WaitFor(
        [&] {
            printed += QString::fromLocal8Bit(p.readAllStandardError());
            return printed.contains(offscreenNote) && loaded(env);
        },
        20000));
    EXPECT_EQ(p.state(), QProcess::Running);
    p.kill();
    p.waitForFinished();
    printed += QString::fromLocal8Bit(p.readAllStandardError()) + QString::fromLocal8Bit(p.readAllStandardOutput());
    QStringList lines = printed.split('\n', Qt::SkipEmptyParts);
    lines.removeAll(offscreenNote);
    EXPECT_EQ(lines, QStringList{});
    EXPECT_EQ(modeOf(env.path("tmp/runtime-" + QFileInfo(env.folder()).owner())), 0700);
}

} // namespace TAVO_TEST_FILE
} // namespace
