/*
 * Tests a reader and writer for INI-style profile files, each test working in its own temporary
 * folder. GetString looks a value up by section and key and falls back to a default. WriteString,
 * WriteKeys and WriteNewFile edit, append to or create the file. The tests compare the exact bytes
 * on disk: CRLF line ends, Windows-1252 text, and where a line lands. They also check that a
 * failed write keeps the old file and leaves no other file in the folder. WriteKeys is also
 * watched through files::SetFaultInjector, which here only counts "rename" steps.
 */
#include "platform/ProfileFile.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// Each test gets a fresh QTemporaryDir, so no file written by one test is seen by another; every
// helper defaults to TEST.INI in it.
class ProfileFileTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("TEST.INI")) const { return dir_.filePath(name); }

    // Writes the bytes raw, so a test decides line ends and encoding exactly.
    void write(const QByteArray& bytes, const QString& name = QStringLiteral("TEST.INI")) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A file that cannot be opened reads as an empty array, the same as an empty file.
    QByteArray read(const QString& name = QStringLiteral("TEST.INI")) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Leaves no temporary files behind after a write.
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir dir_;
};

// CRLF lines that cover comments, a key before any section, padded key and value, quoted values,
// an unmatched quote, an empty value, a line without '=', a repeated key, and two sections whose
// names differ only in case.
const QByteArray kSample =
    "; settings file\r\n"
    "Orphan=before any section\r\n"
    "[SERIALE]\r\n"
    "COM=COM3\r\n"
    "  Baud_Rate  =  38400  \r\n"
    "; parity follows\r\n"
    "PARITA=\"Nessuna\"\r\n"
    "Nome='abc'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "\r\n"
    "[grafici]\r\n"
    "Grafico_1=3\r\n"
    "Grafico_1=9\r\n"
    "\r\n"
    "[Grafici]\r\n"
    "Grafico_2=5\r\n";

// Each case reads one key of kSample with "dflt" as the default. The expected text is compared as
// UTF-8.
TEST_F(ProfileFileTest, ReadsLikeTheProfileFunction)
{
    write(kSample);
    struct Case { const char* section; const char* key; const char* expected; };
    const Case cases[] = {
        {"SERIALE", "COM", "COM3"},
        {"seriale", "com", "COM3"},          // case of section and key
        {"SERIALE", "BAUD_RATE", "38400"},   // blanks around key and value
        {"SERIALE", "PARITA", "Nessuna"},    // double quotes removed
        {"SERIALE", "Nome", "abc"},          // single quotes removed
        {"SERIALE", "Half", "\"abc"},        // unmatched quote kept
        {"SERIALE", "Empty", ""},            // present but empty: not the default
        {"SERIALE", "NoEquals", "dflt"},     // a line without '=' is no key
        {"SERIALE", "Missing", "dflt"},      // missing key
        {"SERIALE", "; parity follows", "dflt"},
        {"ALTRO", "COM", "dflt"},            // missing section
        {"SERIALE", "Orphan", "dflt"},       // keys before any section belong to none
        {"", "Orphan", "dflt"},
        {"GRAFICI", "Grafico_1", "3"},       // first of two equal keys
        {"GRAFICI", "Grafico_2", "dflt"},    // only the first of two equal sections
        {"GRAFICI", "COM", "dflt"},          // section ends at the next header
    };
    // The section and key are streamed with each failure, so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(profile::GetString(c.section, c.key, "dflt", path()), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
}

// No file has been written: every read gives the default, and none of them creates the file.
TEST_F(ProfileFileTest, MissingFileGivesTheDefault)
{
    EXPECT_EQ(profile::GetString("SERIALE", "COM", "COM1", path()), "COM1");
    EXPECT_EQ(profile::GetString("SERIALE", "COM", "", path()), "");
    // The platform function drops the default's trailing blanks.
    EXPECT_EQ(profile::GetString("SERIALE", "COM", " x  ", path()), " x");
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ProfileFileTest, LongValuesAreCutToTheBuffer)
{
    // 300 characters are more than the default buffer holds.
    const QByteArray longValue(300, 'v');
    write("[CONFIG]\r\nNome_0=" + longValue + "\r\n");
    // A 255-character buffer holds 254 characters and the terminator.
    EXPECT_EQ(profile::GetString("CONFIG", "Nome_0", "", path()), QString(254, u'v'));
    // The last argument sets the buffer: a size of 9 gives 8 characters.
    EXPECT_EQ(profile::GetString("CONFIG", "Nome_0", "", path(), 9), QString(8, u'v'));
    // The default is cut to the buffer in the same way as a found value.
    EXPECT_EQ(profile::GetString("CONFIG", "Missing", QString(300, u'd'), path()), QString(254, u'd'));
}

TEST_F(ProfileFileTest, ReadsLfOnlyFilesAndWindows1252)
{
    // The lines end in LF only. The bytes \xE0 and \x80 are read as Windows-1252, so the key
    // spelled "Città" matches and the value comes back as "€ 5".
    write("[IMPOSTAZIONI]\nLingua=2\nCitt\xE0=\x80 5\n");
    EXPECT_EQ(profile::GetString("IMPOSTAZIONI", "Lingua", "4", path()), "2");
    EXPECT_EQ(profile::GetString("IMPOSTAZIONI", QString::fromUtf8("Città"), "", path()),
              QString::fromUtf8("€ 5"));
}

TEST_F(ProfileFileTest, EditsAKeyInPlace)
{
    write(kSample);
    // The section and key are matched without regard to case. The padded line is rewritten as
    // "Baud_Rate=9600", keeping the file's spelling of the key but dropping its blanks.
    ASSERT_TRUE(profile::WriteString("seriale", "baud_rate", "9600", path()));
    QByteArray expected = kSample;
    expected.replace("  Baud_Rate  =  38400  \r\n", "Baud_Rate=9600\r\n");
    EXPECT_EQ(read(), expected);
    // A write leaves only TEST.INI in the folder, with no temporary or backup copy.
    EXPECT_EQ(files(), QStringList{"TEST.INI"});

    // The first of two equal sections is the one edited.
    ASSERT_TRUE(profile::WriteString("GRAFICI", "Grafico_1", "-1", path()));
    // Only the first "Grafico_1" line of [grafici] changes; the repeated key and the second
    // [Grafici] section are left as they were.
    expected.replace("Grafico_1=3\r\n", "Grafico_1=-1\r\n");
    EXPECT_EQ(read(), expected);
}

TEST_F(ProfileFileTest, AppendsAMissingKeyToItsSection)
{
    // A missing key goes after the last key of its section. In [A] that is before the blank line
    // that precedes [B]. The section "a" matches [A].
    write("[A]\r\nk1=1\r\n\r\n[B]\r\nk2=2\r\n");
    ASSERT_TRUE(profile::WriteString("a", "New", "x", path()));
    ASSERT_TRUE(profile::WriteString("B", "Other", "y", path()));
    EXPECT_EQ(read(), "[A]\r\nk1=1\r\nNew=x\r\n\r\n[B]\r\nk2=2\r\nOther=y\r\n");
    EXPECT_EQ(profile::GetString("A", "NEW", "", path()), "x");
}

TEST_F(ProfileFileTest, AppendsAMissingSectionAndNormalisesLineEnds)
{
    // The missing section is added at the end under the name as given. Every line, the
    // unterminated last one included, is rewritten with CRLF.
    write("; top\n[A]\nk=1"); // LF only, no final line end
    ASSERT_TRUE(profile::WriteString("Grafici", "Grafico_1", "0", path()));
    EXPECT_EQ(read(), "; top\r\n[A]\r\nk=1\r\n[Grafici]\r\nGrafico_1=0\r\n");
}

// With no file, the first write creates it. Sections and keys keep the order of their first write,
// and the later Grafico_1 write edits its line in place instead of adding one.
TEST_F(ProfileFileTest, CreatesTheFileInCallOrder)
{
    ASSERT_TRUE(profile::WriteString("GRAFICI", "Grafico_1", "0", path()));
    ASSERT_TRUE(profile::WriteString("GRAFICI", "Grafico_3", "1", path()));
    ASSERT_TRUE(profile::WriteString("SCHEMI", "Directory", "", path()));
    ASSERT_TRUE(profile::WriteString("GRAFICI", "Grafico_1", "7", path()));
    EXPECT_EQ(read(), "[GRAFICI]\r\nGrafico_1=7\r\nGrafico_3=1\r\n[SCHEMI]\r\nDirectory=\r\n");
    // An empty value is written as "Directory=" and reads back as empty, not as the default.
    EXPECT_EQ(profile::GetString("SCHEMI", "Directory", "none", path()), "");
}

TEST_F(ProfileFileTest, NewFileIsWrittenWholeAndNeverOverAnExistingOne)
{
    // The section name " SCHEMI " is written trimmed. The € in a value becomes the single byte
    // 0x80.
    const std::vector<profile::Section> sections = {
        {"GRAFICI", {{"Grafico_1", "0"}, {"Grafico_3", QString::fromUtf8("€")}}}, {" SCHEMI ", {{"Directory", ""}}}};
    // WriteNewFile gives 0 on success and a non-zero code on failure.
    ASSERT_EQ(profile::WriteNewFile(path(), sections), 0);
    EXPECT_EQ(read(), "[GRAFICI]\r\nGrafico_1=0\r\nGrafico_3=\x80\r\n[SCHEMI]\r\nDirectory=\r\n");
    EXPECT_EQ(files(), QStringList{"TEST.INI"});

    write("[A]\r\nk=1\r\n");
    // An existing file is never replaced: the call fails and the old bytes stay.
    EXPECT_NE(profile::WriteNewFile(path(), sections), 0);
    EXPECT_EQ(read(), "[A]\r\nk=1\r\n");

    // Names or values that would break the file: nothing is written at all.
    EXPECT_NE(profile::WriteNewFile(path("NEW.INI"), {{"A", {{"k", "1"}}}, {"B", {{"x=y", "1"}}}}), 0);
    EXPECT_NE(profile::WriteNewFile(path("NEW.INI"), {{"A", {{"k", "1\r\n[B]"}}}}), 0);
    EXPECT_NE(profile::WriteNewFile(path("NEW.INI"), {{"A]", {}}}), 0);
    EXPECT_NE(profile::WriteNewFile(dir_.filePath("NOFOLDER/NEW.INI"), sections), 0);
    // None of the refused calls left NEW.INI or any other file behind.
    EXPECT_EQ(files(), QStringList{"TEST.INI"});
}

TEST_F(ProfileFileTest, WritesWindows1252)
{
    ASSERT_TRUE(profile::WriteString("CONFIG", "Nome_1", QString::fromUtf8("Pressione €"), path()));
    EXPECT_EQ(read(), "[CONFIG]\r\nNome_1=Pressione \x80\r\n");
    // The € written as 0x80 reads back as €.
    EXPECT_EQ(profile::GetString("CONFIG", "Nome_1", "", path()), QString::fromUtf8("Pressione €"));
}

TEST_F(ProfileFileTest, RefusesWhatWouldBreakTheFile)
{
    write("[A]\r\nk=1\r\n");
    // A value with a line break, a key containing '=', an empty key and a section name containing
    // ']' are all refused, and the file stays byte for byte.
    EXPECT_FALSE(profile::WriteString("A", "k", "1\r\n[B]", path()));
    EXPECT_FALSE(profile::WriteString("A", "x=y", "1", path()));
    EXPECT_FALSE(profile::WriteString("A", "", "1", path()));
    EXPECT_FALSE(profile::WriteString("A]", "k", "1", path()));
    EXPECT_EQ(read(), "[A]\r\nk=1\r\n");
}

TEST_F(ProfileFileTest, FailedWritesReportFalseAndKeepTheOldFile)
{
    // Missing folder.
    EXPECT_FALSE(profile::WriteString("A", "k", "1", dir_.filePath("NOFOLDER/TEST.INI")));
    // The failed write does not create the missing folder.
    EXPECT_FALSE(QFile::exists(dir_.filePath("NOFOLDER")));

    // Read-only file.
    write("[A]\r\nk=1\r\n");
    // The file is made read-only. Both editing an existing key and appending a new one must fail.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_FALSE(profile::WriteString("A", "k", "2", path()));
    EXPECT_FALSE(profile::WriteString("A", "new", "2", path()));
    EXPECT_EQ(read(), "[A]\r\nk=1\r\n");
    // The failed writes left no temporary file behind.
    EXPECT_EQ(files(), QStringList{"TEST.INI"});

    // A folder in the file's place.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("DIR.INI"));
    EXPECT_FALSE(profile::WriteString("A", "k", "1", path("DIR.INI")));
}

TEST_F(ProfileFileTest, SeveralKeysReplaceTheFileOnce)
{
    // The "; note" line between the two keys must survive the rewrite.
    write("[SERIALE]\r\nCOM=COM1\r\n; note\r\nbaud_rate=38400\r\n[OTHER]\r\nx=1\r\n");
    int renames = 0;
    // Called for each file step; it returns 0 every time and only counts the steps named "rename".
    files::SetFaultInjector([&renames](const char* step, const QString&) {
        renames += qstrcmp(step, "rename") == 0;
        return 0;
    });
    // As the single writes one after the other: in place with the file's
    // spelling, the missing one at the end of its section.
    EXPECT_EQ(profile::WriteKeys("SERIALE", {{"BAUD_RATE", "19200"}, {"PARITA", "PARI"}, {"COM", "COM2"}}, path()), 0);
    // Three keys, one rename: the file was replaced once.
    EXPECT_EQ(renames, 1);
    // BAUD_RATE edited the lowercase "baud_rate" line and kept its spelling. PARITA was added
    // after the last key of SERIALE, before [OTHER].
    EXPECT_EQ(read(), "[SERIALE]\r\nCOM=COM2\r\n; note\r\nbaud_rate=19200\r\nPARITA=PARI\r\n[OTHER]\r\nx=1\r\n");
    // Nothing to change: nothing written.
    EXPECT_EQ(profile::WriteKeys("SERIALE", {{"COM", "COM2"}}, path()), 0);
    // COM already held COM2, so no rename happened.
    EXPECT_EQ(renames, 1);

    // One key that would break the file refuses them all; so does a
    // read-only file.
    const QByteArray before = read();
    // Although COM3 alone would be a valid write, the "x=y" key makes the whole call fail with
    // kFileErrorOther and nothing changes.
    EXPECT_EQ(profile::WriteKeys("SERIALE", {{"COM", "COM3"}, {"x=y", "1"}}, path()), files::kFileErrorOther);
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_EQ(profile::WriteKeys("SERIALE", {{"COM", "COM3"}}, path()), files::kPermissionDenied);
    // An empty function clears the injector, so later tests do not call a counter that refers to
    // this test's local variable.
    files::SetFaultInjector({});
    EXPECT_EQ(read(), before);
    EXPECT_EQ(files(), QStringList{"TEST.INI"});
}

TEST_F(ProfileFileTest, ReadOnlyFolderReportsFalse)
{
    // The file is copied into a subfolder that is then made read and execute only. The file itself
    // stays writable, but nothing new can be created beside it.
    write("[A]\r\nk=1\r\n", "TEST.INI");
    const QString sub = dir_.filePath("RO");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString file = sub + "/TEST.INI";
    ASSERT_TRUE(QFile::copy(path(), file));
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
    {
        // If a probe file can still be created there, folder permissions do not bind for this
        // user. Write rights are restored and the test is skipped.
        QFile probe(sub + "/probe");
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "running with rights that ignore folder permissions";
        }
    }
    // The write reports false even though the file itself is writable, and the value 1 can still
    // be read.
    EXPECT_FALSE(profile::WriteString("A", "k", "2", file));
    EXPECT_EQ(profile::GetString("A", "k", "", file), "1");
    // Write rights are restored so that QTemporaryDir can delete the folder.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

} // namespace TAVO_TEST_FILE
} // namespace
