// What the backup and restore tests share: a program folder with both
// archives, boxes answered OK and noted, the data time-out running (so a
// run can be seen handing it back), and the checks every run must pass.
#pragma once
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/Timers.h"
#include "support/Clicks.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include "archive/AltroF.h"
#include "archive/ArchiveData.h"
#include "archive/PartialWindow.h"
#include "archive/Salvat.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace archivetest {

// Every file and folder under `folder`, relative, sorted.
inline QStringList Tree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A card's make, model, FILE and year, trimmed: "MAKE/model/FILE/year".
inline QString CardName(const Row& r)
{
    QStringList parts;
    for (const char* f : {"MARCA", "MODELLO", "FILE", "ANNO"})
        parts << r[f].toString().trimmed();
    return parts.join('/');
}

// Every value of a card as stored, blanks and letter case kept, in the
// order of CardFields: "MARCA|MODELLO|...|TIPOEE", Null as "<Null>".
inline QString StoredCardText(const Row& r)
{
    QStringList values;
    for (const QString& f : CardFields())
        values << (r[f].isValid() ? r[f].toString() : QString("<Null>"));
    return values.join('|');
}

// The same of each row of `rows`, sorted.
inline QStringList StoredCardTexts(const std::vector<Row>& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << StoredCardText(r);
    out.sort();
    return out;
}

// The card a conflict dialog shows, named as CardName names it.
inline QString ShownCard(const AltroF& d)
{
    QStringList parts;
    for (const int box : {0, 1, 8, 2})
        parts << d.Inf_Scheda[box]->text().trimmed();
    return parts.join('/');
}

// The image a test gives a card: its own name, so that a file tells which
// card's it is.
// A notice's line that names `vehicle`: whole, or given way in its middle,
// its start and its end (`end`) shown.
inline void ExpectListedVehicle(const QString& line, const QString& vehicle, const QString& end)
{
    if (line == vehicle)
        return;
    const qsizetype gap = line.indexOf(QChar(0x2026));
    ASSERT_GT(gap, 0) << line.toStdString();
    EXPECT_TRUE(vehicle.startsWith(line.left(gap)) && line.endsWith(end)) << line.toStdString();
}

inline QByteArray CardImage(const Row& r)
{
    return "image of " + CardName(r).toLatin1();
}

// The own image file of the EEPROM card `r` under `base` (a program folder
// or a backup set's folder): make, model and FILE at its spelling.
inline QString OwnImage(const QString& base, const Row& r)
{
    return base + "/ARCHIVI/EEPROM/" + r["MARCA"].toString().trimmed() + "/" + r["MODELLO"].toString().trimmed()
         + "/" + r["FILE"].toString().trimmed() + ".TVO";
}

// The cards `rows` in the EEPROM archive `database` under base/ARCHIVI,
// each beside its own image (CardImage).
inline void HoldCards(const QString& base, const QString& database, const std::vector<Row>& rows)
{
    AddRows(base + "/ARCHIVI/" + database, "EEPROM", rows);
    for (const Row& r : rows)
        WriteBytes(OwnImage(base, r), CardImage(r));
}

// What the EEPROM archive under `base` (a program folder or a backup set's
// folder; its database `database` under base/ARCHIVI) holds, sorted: each
// card as "MAKE/model/FILE/year" with what stands at its own file (make,
// model and FILE at its spelling): "its image" (CardImage), "no image" or
// the bytes found; then each image that is no card's own file.
inline QStringList CardsAndImages(const QString& base, const QString& database)
{
    QStringList out;
    QSet<QString> own;
    for (const Row& r : ReadRows(base + "/ARCHIVI/" + database, "EEPROM")) {
        const QString file = OwnImage(base, r);
        own.insert(file);
        const QByteArray bytes = ReadBytes(file);
        out << CardName(r) + ": "
                   + (bytes == CardImage(r) ? QString("its image")
                      : QFileInfo::exists(file) ? QString::fromLatin1(bytes)
                                                : QString("no image"));
    }
    QStringList strays;
    QDirIterator it(base + "/ARCHIVI/EEPROM", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString f = it.next(); !own.contains(f))
            strays << "no card: " + QDir(base + "/ARCHIVI/EEPROM").relativeFilePath(f) + " (" + ReadBytes(f) + ")";
    out.sort();
    strays.sort();
    return out + strays;
}

// The nine values the card of a partial window shows, as it shows them,
// joined by "|"; CardOnShow(r) is the same of the row `r` as stored (Null
// shows empty).
inline QString CardOnShow(const PartialWindow& w)
{
    QStringList values;
    for (const QLabel* l : w.Inf_Scheda)
        values << l->text();
    return values.join('|');
}
inline QString CardOnShow(const Row& r)
{
    QStringList values;
    for (int i = 0; i < 9; ++i)
        values << r[CardFields()[i]].toString();
    return values.join('|');
}

// Of the two look-alike lines of a partial window's list (their texts read
// alike), the technician ticks the one whose card shows plate `plate`: he
// clicks the first and reads its card; when it is the other vehicle, he
// clicks it again (off) and ticks the second.
inline void TickLookAlike(PartialWindow& w, const QString& plate)
{
    ClickLine(w.ElencoEsi, 0);
    if (w.Inf_Scheda[8]->text() != plate) {
        ClickLine(w.ElencoEsi, 0);
        ClickLine(w.ElencoEsi, 1);
    }
}

class ArchiveRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureEepromArchive(SharedApp::AppFolder, "ARCHIVIO.MDB"));
        ASSERT_TRUE(EnsureDataArchive(SharedApp::AppFolder, "ARCHDATI.MDB"));
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            boxes << text;
            return AnswerOk;
        });
        Timers().TimeOutDati.setInterval(600000);
        Timers().TimeOutDati.setEnabled(true);
    }
    QString eeprom() const { return env.path("ARCHIVI/ARCHIVIO.MDB"); }
    // Boxes whose text begins with text `question` are answered `answer`
    // and noted in `asked`; every other box is answered OK and noted in
    // `boxes` (emptied first).
    void AnswerQuestion(int question, int answer, QStringList& asked)
    {
        boxes.clear();
        SetMessageAnswerer([this, question, answer, &asked](const QString& text, int, const QString&) -> int {
            if (!text.startsWith(Txt(question)))
                return boxes << text, AnswerOk;
            asked << text;
            return answer;
        });
    }
    QString data() const { return env.path("ARCHIVI/ARCHDATI.MDB"); }

    // What every run leaves behind, however it ended: the window usable,
    // the data time-out back, no database held open.
    static void ExpectRunEnded(const QWidget& w)
    {
        EXPECT_TRUE(w.isEnabled());
        EXPECT_TRUE(Timers().TimeOutDati.enabled()) << "the data time-out is back";
        EXPECT_FALSE(SharedArchive::ArchiveDb.IsOpen() || SharedArchive::SourceDb.IsOpen() || SharedArchive::ArchiveRs.IsOpen() ||
                     SharedArchive::SourceRs.IsOpen());
    }

    // The text a run ended with, as its window shows it; `EndWhole` notes
    // whether each of its lines stands whole in the status line, `SaidRoom`
    // the room its lines have.
    QString Said(const QLabel* status)
    {
        EndWhole = linesWhole(status);
        SaidRoom = RoomOf(status);
        return status->text();
    }

    // The text a run ended with names a file (expectNamesFile), on the
    // status line it was said on.
    void ExpectNamesFile(const QString& text, const QString& what, const QString& path, int fileError) const
    {
        expectNamesFile(SaidRoom, text, what, path, fileError);
    }

    // The end of a restore that stopped at a row: "Interrupted reset!", how
    // many rows were restored, that the row of `vehicle` (make, model, FILE)
    // and those after it were not, and the file or folder with the cause.
    void ExpectRestoreStopped(const QString& text, int restored, const QString& vehicle, const QString& path,
                              int fileError) const
    {
        ExpectNamesFile(text,
                        "Interrupted reset!\nRecords restored: " + QString::number(restored) + "\nNot restored: "
                            + vehicle + " and the records after it",
                        path, fileError);
    }

    // A backup of `kind` to `destination` typed into a fresh window on show,
    // run to its end with a click; the window's text.
    QString RunBackup(int kind, const QString& destination)
    {
        SharedApp::ArchiveKind = kind;
        Salvat w;
        ShowActive(&w);
        w.NomeFileS->setPlainText(destination);
        QTest::mouseClick(w.Salva, Qt::LeftButton);
        ExpectRunEnded(w);
        return Said(w.Segnalazione);
    }

    bool EndWhole = true;
    PathRoom SaidRoom;

    TestEnv env;
    QStringList boxes;
};

} // namespace archivetest
