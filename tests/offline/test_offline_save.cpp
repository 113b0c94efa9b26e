// Saving an edited image in the offline editor, on a real ARCHIVIO.MDB and
// real image files in the test's program folder, with the edits typed into
// the boxes: only what changed reaches the file, a wrong value stops the
// save with its tab's message, a file that cannot be written keeps the old
// one, and the save under another vehicle leaves the opened one alone.
#include "app/Startup.h"
#include "archive/ArchiveDelete.h"
#include "core/Archives.h"
#include "core/CardStops.h"
#include "core/Widgets.h"
#include "core/FileSteps.h"
#include "core/Messaggio.h"
#include "core/ParamTypes.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "core/Windows.h"
#include "ecu/HexImage.h"
#include "offline/AltroF1.h"
#include "core/Look.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "offline/SaveAs.h"
#include "offline/OfflineSave.h"
#include "offline/print/TuningSheet.h"
#include "platform/Dao.h"
#include "platform/Files.h"
#include "platform/Printer.h"
#include "platform/System.h"
#include "support/Clicks.h"
#include "support/RecordingPrinter.h"
#include "support/TestEnv.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include "core/TabRows.h"
#include <QTableWidget>
#include <QTextDocument>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedEcu);

using dao::Error;

namespace {

const QString kFile = QStringLiteral("ARCHIVI/EEPROM/FIAT/PUNTO/AB123.TVO");

QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

void addRow(const QString& dbPath, const QString& make, const QString& model, const QString& file,
            const QVariant& type = QVariant())
{
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(dbPath), Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    rs.AddNew();
    rs.SetValue("MARCA", make);
    rs.SetValue("MODELLO", model);
    rs.SetValue("FILE", file);
    rs.SetValue("TIPOEE", type);
    rs.SetValue("ANNO", QStringLiteral("1999"));
    ASSERT_EQ(rs.Update(), Error::None);
    rs.Close();
    db.Close();
}

// The editor on vehicle FIAT PUNTO AB123 of a fresh archive, whose image
// file holds `digits`, shown and active; message boxes are answered OK
// and their texts kept.
class Editor {
public:
    Editor(const QString& edition, const QByteArray& digits, const QVariant& type = QVariant()) : env(edition)
    {
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        addRow(db(), "FIAT", "PUNTO", "AB123", type);
        original = ImageFileOf(digits);
        env.writeFile(kFile, original);
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            messages << text;
            return int(AnswerOk);
        });
        w = std::make_unique<MessaPOff>();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        open("FIAT PUNTO");
    }
    ~Editor() { files::SetFaultInjector({}); }

    QString db() const { return env.path("ARCHIVI/ARCHIVIO.MDB"); }

    void open(const QString& entry)
    {
        for (int i = 0; i < w->ElencoEsi->count(); ++i)
            if (w->ElencoEsi->item(i)->text() == entry) {
                ClickLine(w->ElencoEsi, i);
                Click(w->Seleziona);
                return;
            }
        ADD_FAILURE() << "no entry " << entry.toStdString();
    }

    // The tab that holds `control` clicked forward.
    void tabOf(QWidget* control)
    {
        for (int t = 0; t < w->Cartelle->count(); ++t)
            if (w->Cartelle->widget(t)->isAncestorOf(control) && w->Cartelle->currentIndex() != t)
                ClickTab(w->Cartelle, t);
    }

    // Type `text` over a box's value as the technician does: its tab
    // clicked, the box clicked, the characters; the box stays focused.
    void type(QLineEdit* box, const QString& text)
    {
        tabOf(box);
        TypeOver(box, text);
    }

    // Type and leave the box: a click on its tab's strip (Tab past a tab's
    // last box would reach the vehicle list and leave the editing state).
    void enter(QLineEdit* box, const QString& text)
    {
        type(box, text);
        ClickTab(w->Cartelle, w->Cartelle->currentIndex());
    }

    // An entry of a list chosen on its tab.
    void choose(QComboBox* list, int index)
    {
        tabOf(list);
        Choose(list, index, false);
        ClickTab(w->Cartelle, w->Cartelle->currentIndex());
    }

    void save() { QTest::mouseClick(w->Salva, Qt::LeftButton); }

    // A cell of a map typed into, its map opened by its button.
    void typeIntoCell(QTableWidget* grid, int row, int column, const QString& text)
    {
        tabOf(grid);
        if (!grid->isVisible())
            Click(grid == w->Pomp ? w->GiriP : grid == w->Giri_TPS ? w->Giri[0] : w->Motor[0]);
        TypeIntoCell(grid, row, column, text);
    }

    QByteArray file(const QString& relative = kFile) const { return env.readFile(relative); }
    QByteArray digits(const QString& relative = kFile) const { return ImageDigits(file(relative)); }

    TestEnv env;
    QByteArray original;
    QStringList messages;
    std::unique_ptr<MessaPOff> w;
};

QByteArray withBytes(QByteArray digits, const std::vector<std::pair<int, int>>& bytes)
{
    for (const auto& [address, value] : bytes)
        PokeDigits(digits, address, value);
    return digits;
}

} // namespace

// The vehicle's image file written over by another writer while the editor
// had it open, its card as it was: the save writes nothing, says that the
// image file changed, naming it, and asks whether to save the edit as
// another vehicle; No leaves the other writer's image and the edit on show.
TEST(OfflineSave, AnImageFileChangedUnderItsCardIsToldAsTheFileChanged)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    e.enter(e.w->ValPmp[1], "6");
    const QByteArray other = ImageFileOf(withBytes(OfflineFixture("AFTM"), {{220, 0x30}}));
    e.env.writeFile(kFile, other);
    e.save();
    EXPECT_EQ(e.messages, QStringList{Txt(837) + "\n" + BoxPathLine(e.env.path(kFile)) + "\n" + Txt(951)});
    EXPECT_EQ(e.file(), other);
    EXPECT_EQ(e.w->ValPmp[1]->text().trimmed(), "6") << "the edit stays on show";
}

TEST(OfflineSave, UntouchedImageSavesByteForByte)
{
    for (const char* fixture : {"AFTM", "SOEM"}) {
        Editor e("ZED", OfflineFixture(fixture));
        e.save();
        EXPECT_EQ(e.file(), e.original) << fixture;
        EXPECT_EQ(e.env.readFile("NUOVAEE.EEP"), e.original) << fixture;
        EXPECT_EQ(e.messages, QStringList{Txt(661)});
        EXPECT_EQ(e.w->Segnalazione->text(), "");
        EXPECT_TRUE(WaitFor([&] { return e.w->isAncestorOf(QApplication::focusWidget()); }, 2000))
            << "the focus back in the editor after the message";
    }
}

// One edit a case, compared in the archived file: the bytes named change,
// every other byte keeps its digits.
TEST(OfflineSave, EachEditReachesOnlyItsBytes)
{
    struct Case {
        const char* what;
        const char* edition;
        const char* fixture;
        std::function<void(Editor&)> edit;
        std::vector<std::pair<int, int>> bytes;
    };
    const std::vector<Case> cases = {
        {"overlap time x 120", "OEM", "AFTM", [](Editor& e) { e.enter(e.w->ValCom[2], "3"); }, {{6, 0x01}, {7, 0x68}}},
        {"idle frequency 10", "OEM", "AFTM", [](Editor& e) { e.enter(e.w->ValMin[3], "10"); }, {{40, 0x00}, {41, 0x64}}},
        {"idle frequency 10, ZED", "ZED", "AFTM", [](Editor& e) { e.enter(e.w->ValMin[3], "10"); },
         {{40, 0x00}, {41, 0x64}}},
        {"idle frequency by its frequency box", "ZED", "AFTM", [](Editor& e) { e.enter(e.w->ValFreq[2], "100"); },
         {{40, 0x00}, {41, 0x64}}},
        {"pumping time 2 -> 12.5", "OEM", "AFTM", [](Editor& e) { e.enter(e.w->ValPmp[1], "2"); }, {{220, 0x0C}}},
        {"pumping time 6 -> 37.5", "OEM", "AFTM", [](Editor& e) { e.enter(e.w->ValPmp[1], "6"); }, {{220, 0x26}}},
        {"pump map RPM", "OEM", "AFTM", [](Editor& e) { e.typeIntoCell(e.w->Pomp, 1, 0, "2560"); }, {{208, 0x0A}}},
        {"self-adaptivity type 2", "ZED", "AFTM", [](Editor& e) { e.choose(e.w->TipoAA, 2); }, {{192, 0xFF}}},
        {"self-adaptivity type 0", "ZED", "AFTM", [](Editor& e) { e.choose(e.w->TipoAA, 0); }, {{192, 0x00}}},
        {"self-adapting T.P.S.", "OEM", "AFTM", [](Editor& e) { e.choose(e.w->Adatta, 2); }, {{25, 0x32}}},
        {"stepper reset", "OEM", "AFTM", [](Editor& e) { e.enter(e.w->ValLam[4], "120"); }, {{4, 0x78}, {97, 0x78}}},
        {"class 0 thresholds", "OEM", "AFTM",
         [](Editor& e) {
             e.enter(e.w->ValLam[1], "120");
             e.enter(e.w->ValLam[0], "100");
         },
         {{80, 100}, {81, 120}}},
        {"class 1 standard thresholds", "ZED", "SOEM",
         [](Editor& e) {
             e.choose(e.w->ScelgoMAP, 0);
             e.enter(e.w->ValLam[1], "150");
             e.enter(e.w->ValLam[0], "50");
         },
         {{330, 50}, {329, 150}, {255, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e(c.edition, OfflineFixture(c.fixture));
        c.edit(e);
        e.save();
        EXPECT_EQ(e.w->Segnalazione->text(), "");
        EXPECT_EQ(e.digits(), withBytes(OfflineFixture(c.fixture), c.bytes));
        EXPECT_EQ(e.env.readFile("NUOVAEE.EEP"), e.file());
        EXPECT_EQ(e.w->ImageText, e.digits());
        EXPECT_EQ(e.messages, QStringList{Txt(661)});
    }
}

TEST(OfflineSave, SavedRecordsTakeTheShownScaleAndBoxesTurnWhite)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    e.enter(e.w->ValMin[3], "10");
    e.enter(e.w->ValPmp[1], "6");
    e.typeIntoCell(e.w->Pomp, 1, 0, "2560");
    EXPECT_EQ(look::BackColor(e.w->ValMin[3]), look::Red);
    EXPECT_EQ(look::BackColor(e.w->ValFreq[2]), look::Red) << "the same cell on the frequency tab";
    e.save();
    const ParamSet& p = S.OfflineParams;
    EXPECT_EQ(p.IdleVars[3].CurrentText, R8("10"));
    EXPECT_EQ(p.FrequencyVars[2].CurrentText, R8("100"));
    EXPECT_EQ(p.PumpVars[1].CurrentText, R8("6"));
    EXPECT_EQ(p.PumpVars[1].InitialText, R8("6"));
    EXPECT_EQ(p.PumpMapVars[0][0].CurrentText, R8("2560"));
    for (QWidget* box : {static_cast<QWidget*>(e.w->ValMin[3]), static_cast<QWidget*>(e.w->ValFreq[2]),
                         static_cast<QWidget*>(e.w->ValPmp[1])})
        EXPECT_EQ(look::BackColor(box), look::White) << box->objectName().toStdString();

    // A second save with nothing more changed writes the same image.
    const QByteArray first = e.file();
    e.save();
    EXPECT_EQ(e.file(), first);
}

TEST(OfflineSave, FailingCheckStopsWithItsTabAndWritesNothing)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    e.enter(e.w->ValCut[3], "1900"); // exit above activation (1800)
    e.enter(e.w->ValPmp[1], "6");    // a valid change on a later tab
    e.save();
    EXPECT_EQ(e.w->Segnalazione->text(), Txt(452));
    EXPECT_EQ(e.w->Cartelle->currentIndex(), 1);
    EXPECT_TRUE(WaitFor([&] { return e.w->ValCut[2]->hasFocus(); }, 2000));
    EXPECT_EQ(e.file(), e.original);
    EXPECT_FALSE(QFile::exists(e.env.path("NUOVAEE.EEP")));
    EXPECT_TRUE(e.messages.isEmpty());
    EXPECT_EQ(e.w->ImageText, OfflineFixture("AFTM"));
    EXPECT_EQ(look::BackColor(e.w->ValPmp[1]), look::Red);
}

// Cross-tab comparisons use what the other tab shows now.
TEST(OfflineSave, IdleEntryAgainstTheCutOffExitShownNow)
{
    Editor e("ZED", OfflineFixture("AFTM")); // idle entry 1100, exit 1300, activation 1800
    e.enter(e.w->ValMin[0], "1400");
    e.enter(e.w->ValCut[3], "1200");
    e.save();
    EXPECT_EQ(e.w->Segnalazione->text(), Txt(452)) << "exit 1200 below idle entry 1400";
    EXPECT_EQ(e.file(), e.original);

    e.enter(e.w->ValCut[3], "1500");
    e.save();
    EXPECT_EQ(e.w->Segnalazione->text(), "");
    const QByteArray saved = e.digits();
    EXPECT_EQ(saved.mid(2 * 60, 4), "0578");
    EXPECT_EQ(saved.mid(2 * 62, 4), "05DC");
}

TEST(OfflineSave, MapRowsAndValuesThatDoNotFit)
{
    {
        Editor e("ZED", OfflineFixture("AFTM"));
        e.choose(e.w->PCConf, 1);
        // Rows 7 and 8 are unused (RPM 65535, above the RPM limit): skipped.
        e.save();
        EXPECT_EQ(e.w->Segnalazione->text(), "");
        EXPECT_EQ(e.messages.size(), 1);

        // What cannot stand in its byte is refused even in an unused row.
        e.typeIntoCell(e.w->Giri_TPS, 7, 1, "999");
        e.save();
        EXPECT_EQ(e.w->Segnalazione->text(), Txt(454));
        EXPECT_EQ(e.w->Giri_TPS->currentRow(), 7);
        EXPECT_EQ(e.w->Giri_TPS->currentColumn(), 1);

        e.typeIntoCell(e.w->Giri_TPS, 7, 1, "160");
        e.typeIntoCell(e.w->Giri_TPS, 7, 0, "65534");
        e.save();
        EXPECT_EQ(e.w->Segnalazione->text(), Txt(454));
        EXPECT_EQ(e.w->Cartelle->currentIndex(), 3);
        EXPECT_FALSE(e.w->Giri_TPS->isHidden());
        EXPECT_EQ(e.w->Giri_TPS->currentRow(), 7);
        EXPECT_EQ(e.w->Giri_TPS->currentColumn(), 0);
        EXPECT_EQ(e.w->Giri_TPS->selectedItems().size(), 1);
        EXPECT_EQ(e.messages.size(), 1);
        EXPECT_EQ(e.digits(), OfflineFixture("AFTM").replace(2 * 228, 2, "01"));
    }
    {
        // 300 cannot stand in a byte: refused, not cut to 2C.
        Editor e("ZED", OfflineFixture("AFTM"));
        e.enter(e.w->ValLam[4], "300");
        e.save();
        EXPECT_EQ(e.w->Segnalazione->text(), Txt(451));
        EXPECT_EQ(e.w->Cartelle->currentIndex(), 0);
        EXPECT_TRUE(WaitFor([&] { return e.w->ValLam[4]->hasFocus(); }, 2000));
        EXPECT_EQ(e.file(), e.original);
        EXPECT_TRUE(e.messages.isEmpty());
    }
    {
        // The stepper reset's address pointing at an identification byte
        // or at another parameter's cell: nothing written.
        for (int address : {46, 80, 64}) {
            Editor e("ZED", withBytes(OfflineFixture("AFTM"), {{64, address}}));
            e.enter(e.w->ValLam[4], "120");
            e.save();
            EXPECT_EQ(e.w->Segnalazione->text(), Txt(451)) << address;
            EXPECT_EQ(e.file(), e.original) << address;
        }
    }
}

TEST(OfflineSave, FileThatCannotBeReplacedKeepsTheOldOne)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    const QString target = e.env.path(kFile);
    files::SetFaultInjector([target](const char* step, const QString& path) {
        return QString(step) == "rename" && path == target ? EACCES : 0;
    });
    e.enter(e.w->ValPmp[1], "6");
    const int beeps = BeepCount();
    e.save();
    expectNamesFile(RoomOf(e.w->Segnalazione), e.w->Segnalazione->text(), Txt(823), target, files::kPermissionDenied);
    EXPECT_GT(BeepCount(), beeps);
    EXPECT_TRUE(e.messages.isEmpty());
    EXPECT_EQ(e.file(), e.original);
    EXPECT_EQ(e.w->ImageText, OfflineFixture("AFTM"));
    EXPECT_EQ(look::BackColor(e.w->ValPmp[1]), look::Red);
    EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary left";

    // Once the folder takes files again the same edit is saved.
    files::SetFaultInjector({});
    e.save();
    EXPECT_EQ(e.digits(), withBytes(OfflineFixture("AFTM"), {{220, 0x26}}));
}

// A full disk at either file of the save: the scratch image in the program
// folder or the archived image. The status line names the file the disk
// stopped, what was not stored and the full disk; the image stays as it was.
TEST(OfflineSave, AFullDiskNamesTheFileItStopped)
{
    for (const QString& stopped : {QStringLiteral("NUOVAEE.EEP"), kFile}) {
        SCOPED_TRACE(stopped.toStdString());
        Editor e("ZED", OfflineFixture("AFTM"));
        const QString file = e.env.path(stopped);
        files::SetFaultInjector([file](const char* step, const QString& path) {
            return qstrcmp(step, "write") == 0 && path.startsWith(file) ? ENOSPC : 0;
        });
        e.enter(e.w->ValPmp[1], "6");
        e.save();
        files::SetFaultInjector({});
        expectNamesFile(RoomOf(e.w->Segnalazione), e.w->Segnalazione->text(), Txt(823), file, files::kDiskFull);
        expectWhole(e.w->Segnalazione);
        EXPECT_TRUE(e.messages.isEmpty());
        EXPECT_EQ(e.file(), e.original);
        EXPECT_EQ(look::BackColor(e.w->ValPmp[1]), look::Red) << "the edit still to be saved";
    }
}

TEST(OfflineSave, F5FinishesTheFocusedBoxFirst)
{
    Editor e("ZED", OfflineFixture("AFTM")); // petrol switch 6000, re-switch 5500
    e.enter(e.w->ValFG[1], "5800");          // within 6000 - 150
    e.type(e.w->ValFG[0], "5900");           // still focused: its limit moves only when left
    QTest::keyClick(e.w->ValFG[0], Qt::Key_F5);
    EXPECT_EQ(e.w->Segnalazione->text(), Txt(456)) << "re-switch 5800 above 5900 - 150";
    EXPECT_EQ(e.w->ValFG[0]->text().trimmed(), "5900");
    EXPECT_EQ(e.file(), e.original);
}

// A pump map cell of the image out of its range: F5 pressed while typing
// in the map stops on it with the focus still in the map; what the
// technician types straight into it is what the save writes.
TEST(OfflineSave, ACellMendedWhereTheCheckStoppedIsSaved)
{
    Editor e("ZED", withBytes(OfflineFixture("AFTM"), {{213, 250}}));
    QTableWidget* map = e.w->Pomp;
    e.typeIntoCell(map, 1, 1, "22");
    QTest::keyClick(map, Qt::Key_F5);
    EXPECT_NE(e.w->Segnalazione->text(), "");
    EXPECT_EQ(e.file(), e.original);
    ASSERT_EQ(QApplication::focusWidget(), map);
    ASSERT_EQ(QPoint(map->currentRow(), map->currentColumn()), QPoint(3, 1));
    QTest::keyClick(map, Qt::Key_Space);
    QTest::keyClicks(map, "23");
    QTest::keyClick(map, Qt::Key_F5);
    EXPECT_EQ(e.w->Segnalazione->text(), "");
    const QByteArray saved = e.digits();
    EXPECT_EQ(saved.mid(2 * 209, 2), "16");
    EXPECT_EQ(saved.mid(2 * 213, 2), "17");
}

// Cards that differ only in letter case, each with its own image (this file
// system tells their folders apart), whichever was stored first: each line
// of the list shows its own card and opens its own image, also the two
// lines that look alike; F5 writes that image alone, at its card's
// spelling, and the others stay as they were.
TEST(OfflineSave, CardsThatDifferOnlyInLetterCaseEachOpenAndSaveTheirOwnImage)
{
    const QStringList spellings = {"FIAT/PANDA", "Fiat/Panda", "FIAT/Panda"};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "stored the other way round" : "stored in this order");
        TestEnv env("ZED");
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        QStringList stored = spellings;
        if (reversed)
            std::reverse(stored.begin(), stored.end());
        std::map<QString, QByteArray> images; // each card's image file, by its folders
        for (int i = 0; i < stored.size(); ++i) {
            const QStringList names = stored[i].split('/');
            addRow(env.path("ARCHIVI/ARCHIVIO.MDB"), names[0], names[1], "X1");
            images[stored[i]] = ImageFileOf(withBytes(OfflineFixture("AFTM"), {{220, 0x20 + i}}));
            env.writeFile("ARCHIVI/EEPROM/" + stored[i] + "/X1.TVO", images[stored[i]]);
        }
        QStringList messages;
        SetMessageAnswerer([&messages](const QString& text, int, const QString&) {
            messages << text;
            return int(AnswerOk);
        });
        MessaPOff w;
        ShowActive(&w);
        ASSERT_EQ(w.ElencoEsi->count(), 3);
        QStringList opened;
        for (int row = 0; row < 3; ++row) {
            ClickLine(w.ElencoEsi, row);
            const QString card = w.Inf_Scheda[0]->text().trimmed() + "/" + w.Inf_Scheda[1]->text().trimmed();
            SCOPED_TRACE(card.toStdString());
            EXPECT_EQ(w.ElencoEsi->item(row)->text(), card.section('/', 0, 0).toUpper() + " " + card.section('/', 1));
            PressKey(Qt::Key_F1);
            ASSERT_EQ(w.ImagePath, env.path("ARCHIVI/EEPROM/" + card + "/X1.TVO"));
            EXPECT_EQ(w.ImageText, ImageDigits(images[card]));
            for (int t = 0; t < w.Cartelle->count(); ++t)
                if (w.Cartelle->widget(t)->isAncestorOf(w.ValPmp[1]) && w.Cartelle->currentIndex() != t)
                    ClickTab(w.Cartelle, t);
            TypeOver(w.ValPmp[1], "6");
            messages.clear();
            PressKey(Qt::Key_F5);
            EXPECT_EQ(messages, QStringList{Txt(661)});
            images[card] = ImageFileOf(withBytes(ImageDigits(images[card]), {{220, 0x26}}));
            for (const QString& spelling : spellings)
                EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/" + spelling + "/X1.TVO"), images[spelling])
                    << spelling.toStdString();
            opened << card;
        }
        opened.sort();
        QStringList all = spellings;
        all.sort();
        EXPECT_EQ(opened, all) << "each card opened once";
    }
}

namespace {

struct SaveAsResult {
    bool opened = false;  // the dialog came up
    bool refused = false; // confirming left it open
    QString focus;        // the control focused after the refusal
    QString said;         // the dialog's status line after the refusal
    PathRoom room;        // the room of its lines
    int beeps = 0;
};

// Rinomina with the plate typed into the dialog and confirmed; a refused
// confirmation is followed by Cancel.
SaveAsResult saveAs(Editor& e, const QString& plate, const std::function<void(AltroF1&)>& more = {})
{
    // The answer outlives this call when no dialog comes; it then does nothing.
    auto r = std::make_shared<SaveAsResult>();
    auto over = std::make_shared<bool>(false);
    Later([r, over, plate, more] {
        AltroF1* d = FindWindow<AltroF1>();
        if (*over || !d)
            return;
        r->opened = true;
        d->Inf_Scheda[8]->setText(plate);
        if (more)
            more(*d);
        const int beeps = BeepCount();
        QTest::mouseClick(d->TastoConferma, Qt::LeftButton);
        r->beeps = BeepCount() - beeps;
        r->refused = d->isVisible();
        if (r->refused) {
            if (QWidget* f = d->focusWidget())
                r->focus = f->objectName();
            r->said = d->Segnalazione->text();
            r->room = RoomOf(d->Segnalazione);
            expectWhole(d->Segnalazione); // why, in full
            QTest::mouseClick(d->TastoCancel, Qt::LeftButton);
        }
    });
    QTest::mouseClick(e.w->Rinomina, Qt::LeftButton);
    *over = true;
    return *r;
}

int rows(const QString& db)
{
    dao::Database d;
    if (d.OpenDatabase(db) != Error::None)
        return -1;
    dao::Recordset rs;
    rs.Open(d, "EEPROM");
    int n = 0;
    for (; !rs.Eof(); rs.MoveNext())
        ++n;
    rs.Close();
    d.Close();
    return n;
}

} // namespace

TEST(OfflineSaveAs, NewVehicleTakesTheEditsAndTheOpenedOneStaysAsItWas)
{
    Editor e("ZED", OfflineFixture("AFTM"), QVariant("1"));
    e.enter(e.w->ValPmp[1], "6");
    const SaveAsResult r = saveAs(e, "CD456", [](AltroF1& d) {
        EXPECT_EQ(d.windowTitle(), Txt(670));
        EXPECT_EQ(d.Inf_Scheda[0]->text(), "FIAT");
        EXPECT_TRUE(d.Inf_Scheda[0]->isReadOnly() && d.Inf_Scheda[1]->isReadOnly());
        EXPECT_EQ(d.Inf_Scheda[2]->text(), "1999");
        for (QLineEdit* box : d.Inf_Scheda)
            EXPECT_EQ(box->cursorPosition(), 0) << "the card's texts are seen from their start";
        d.Inf_Scheda[7]->setText("new one");
    });
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.refused);

    const QString newFile = QStringLiteral("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO");
    EXPECT_EQ(e.file(), e.original) << "the opened vehicle's file";
    EXPECT_EQ(e.digits(newFile), withBytes(OfflineFixture("AFTM"), {{220, 0x26}}));
    EXPECT_EQ(e.messages, QStringList{Txt(661)});
    EXPECT_EQ(e.w->ImagePath, e.env.path(newFile));
    EXPECT_EQ(e.w->Inf_Scheda[8]->text().trimmed(), "CD456") << "the card shows the new vehicle";
    EXPECT_EQ(e.w->Segnalazione->text(), "");

    // The new row: values padded to their lengths, the type of the image.
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(e.db()), Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    int found = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        if (rs.Value("FILE").toString().trimmed() != "CD456")
            continue;
        ++found;
        EXPECT_EQ(rs.Value("FILE").toString(), "CD456     ");
        EXPECT_EQ(rs.Value("MARCA").toString(), vb::FixedLength("FIAT", 50));
        EXPECT_EQ(rs.Value("NOTE").toString().trimmed(), "new one");
        EXPECT_EQ(rs.Value("TIPOEE").toString(), "1");
    }
    EXPECT_EQ(found, 1);
    rs.Close();
    db.Close();

    // The refilled list opens the new vehicle.
    ASSERT_EQ(e.w->ElencoEsi->count(), 2);
    EXPECT_EQ(e.w->ElencoEsi->currentRow(), -1);
    const int at = e.w->NomeEsi->item(0)->text() == "CD456" ? 0 : 1;
    EXPECT_EQ(e.w->NomeEsi->item(at)->text(), "CD456");
    ClickLine(e.w->ElencoEsi, at);
    Click(e.w->Seleziona);
    EXPECT_EQ(e.w->ImageText, withBytes(OfflineFixture("AFTM"), {{220, 0x26}}));
}

// The vehicle on show is deleted meanwhile, its folders with it, while a
// vehicle of that make and model in other letter case keeps its own: F5
// says so, and its Yes saves the edit as another vehicle, filed in those
// folders under their spelling. The editor then shows the card as the
// archive holds it, and its next F5 saves into that vehicle.
TEST(OfflineSaveAs, IntoFoldersOfAnotherLetterCaseTheCardShownIsTheCardStored)
{
    TestEnv env("ZED");
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    const QString db = env.path("ARCHIVI/ARCHIVIO.MDB");
    addRow(db, "FIAT", "PANDA", "X1");
    env.writeFile("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO", ImageFileOf(OfflineFixture("AFTM")));
    addRow(db, "Fiat", "Panda", "X2");
    env.writeFile("ARCHIVI/EEPROM/Fiat/Panda/X2.TVO", ImageFileOf(OfflineFixture("AFTM")));
    QStringList messages;
    int answer = AnswerYes; // to the question of a vehicle changed since it was opened
    SetMessageAnswerer([&messages, &answer](const QString& text, int, const QString&) {
        messages << text;
        return text == Txt(661) ? int(AnswerOk) : answer;
    });
    MessaPOff w;
    ShowActive(&w);
    const QList<QListWidgetItem*> line = w.ElencoEsi->findItems("FIAT Panda", Qt::MatchExactly);
    ASSERT_EQ(line.size(), 1);
    ClickLine(w.ElencoEsi, w.ElencoEsi->row(line[0]));
    PressKey(Qt::Key_F1);
    ASSERT_EQ(w.ImagePath, env.path("ARCHIVI/EEPROM/Fiat/Panda/X2.TVO"));
    {
        dao::Database d;
        ASSERT_EQ(d.OpenDatabase(db), Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(d, "EEPROM"), Error::None);
        ASSERT_EQ(rs.SetIndex("PER_FILE"), Error::None);
        ASSERT_EQ(DeleteArchivedVehicle(d, rs, S.AppFolder, 1, "Fiat", "Panda", "X2").outcome, DeleteOutcome::Deleted);
    }
    ASSERT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/Fiat")));

    auto typePump = [&w](const QString& value) {
        for (int t = 0; t < w.Cartelle->count(); ++t)
            if (w.Cartelle->widget(t)->isAncestorOf(w.ValPmp[1]) && w.Cartelle->currentIndex() != t)
                ClickTab(w.Cartelle, t);
        TypeOver(w.ValPmp[1], value);
    };
    typePump("6");
    const auto asked = AnswerSaveAsWithPlate("X3");
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(*asked) << "the save-as dialog came up";
    EXPECT_EQ(messages, (QStringList{Txt(950) + "\nFiat Panda X2\n" + Txt(951), Txt(661)}));
    const QString newFile = "ARCHIVI/EEPROM/FIAT/PANDA/X3.TVO";
    EXPECT_EQ(ImageDigits(env.readFile(newFile)), withBytes(OfflineFixture("AFTM"), {{220, 0x26}}));
    EXPECT_EQ(w.Inf_Scheda[0]->text().trimmed(), "FIAT") << "the card as stored";
    EXPECT_EQ(w.Inf_Scheda[1]->text().trimmed(), "PANDA");
    EXPECT_EQ(w.Inf_Scheda[8]->text().trimmed(), "X3");

    messages.clear();
    answer = AnswerNo;
    Settle();
    ShowActive(&w);
    // The box still has the focus after the save: its value erased first.
    ASSERT_EQ(QApplication::focusWidget(), w.ValPmp[1]);
    QTest::keyClick(w.ValPmp[1], Qt::Key_End);
    QTest::keyClick(w.ValPmp[1], Qt::Key_Backspace);
    typePump("7");
    PressKey(Qt::Key_F5);
    EXPECT_EQ(messages, QStringList{Txt(661)}) << w.Segnalazione->text().toStdString();
    EXPECT_EQ(ImageDigits(env.readFile(newFile)), withBytes(OfflineFixture("AFTM"), {{220, 0x2C}}));
}

// An image read from an ECU with 3000 r.p.m. as its changing-over
// threshold and a cut-off step that is no entry of its list. The threshold
// typed as 2500 and a step picked, the image saved as NEW2: the manual-
// setting tab, NEW2's file and the printed sheet all say 2500.
TEST(OfflineSaveAs, TheManualSettingTabAndTheSheetSayTheThresholdSaved)
{
    const QByteArray read = withBytes(OfflineFixture("AFTM"), {{58, 0x0B}, {59, 0xB8}, {227, 0x09}});
    Editor e("ZED", read);
    ASSERT_EQ(e.w->DatiTar[2]->text().toStdString(), R8("3000").toStdString());
    e.enter(e.w->ValCom[1], "2500");
    e.choose(e.w->StepCut, 2);
    EXPECT_EQ(e.w->DatiTar[2]->text().toStdString(), R8("2500").toStdString()) << "the tab after the edit";

    const auto asked = AnswerSaveAsWithPlate("NEW2");
    QTest::mouseClick(e.w->Rinomina, Qt::LeftButton);
    ASSERT_TRUE(*asked) << "the save-as dialog came up";
    EXPECT_EQ(e.messages, QStringList{Txt(661)}) << e.w->Segnalazione->text().toStdString();
    EXPECT_EQ(e.digits("ARCHIVI/EEPROM/FIAT/PUNTO/NEW2.TVO"), withBytes(read, {{58, 0x09}, {59, 0xC4}, {227, 2}}));
    EXPECT_EQ(e.w->DatiTar[2]->text().toStdString(), R8("2500").toStdString()) << "the tab after the save";

    RecordingPrinter device;
    PrintDoc doc(&device, device.hooks());
    PrintTuningSheetFrom(*e.w, doc);
    const std::vector<std::vector<Drawn>> pages = device.pages();
    ASSERT_FALSE(pages.empty());
    const QString heading = vb::Trim(StripLineBreaks(Txt(290))) + " : ";
    QStringList printed;
    for (const Drawn& d : pages.front())
        if (d.kind == Drawn::Text && d.text.startsWith(heading))
            printed << d.text;
    EXPECT_EQ(printed.join(" | ").toStdString(), (heading + R8("2500")).toStdString());
}

TEST(OfflineSaveAs, RefusedPlatesCreateNothing)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    addRow(e.db(), "OPEL", "CORSA", "GH111");
    e.env.writeFile("CONFIG.INI", "[x]\r\n");
    const QStringList before = QDir(e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO")).entryList(QDir::Files | QDir::Hidden);

    // Each refusal says why.
    struct Refused {
        QString plate;
        int why;
    };
    for (const Refused& c : {Refused{"", 821}, Refused{"   ", 821}, Refused{"../X", 821}, Refused{"a/b", 821},
                             Refused{" ab123 ", 822}}) {
        const QString& plate = c.plate;
        SCOPED_TRACE(plate.toStdString());
        const SaveAsResult r = saveAs(e, plate);
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(r.beeps, 1);
        EXPECT_EQ(r.focus, "Inf_Scheda(8)");
        EXPECT_EQ(r.said, Txt(c.why));
        EXPECT_EQ(rows(e.db()), 2);
        EXPECT_EQ(QDir(e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO")).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_EQ(e.w->ImagePath, e.env.path(kFile));
    }

    // Another make's plate, and a plate that names a program file, are
    // only plates.
    EXPECT_FALSE(saveAs(e, "GH111").refused);
    EXPECT_FALSE(saveAs(e, "CONFIG.INI").refused);
    EXPECT_EQ(rows(e.db()), 4);
    EXPECT_EQ(e.env.readFile("CONFIG.INI"), "[x]\r\n");
    EXPECT_EQ(e.file("ARCHIVI/EEPROM/FIAT/PUNTO/CONFIG.INI.TVO"), e.original);
    EXPECT_EQ(e.file(), e.original);
}

// An image file where the new vehicle's goes that no card names (a copy
// put there, what a save-as stopped between its file and its row left in an
// older version): the technician is asked, the file named. No writes
// nothing and leaves the dialog on the plate; Yes puts the new vehicle's
// image in its place, so that the file does not keep the plate from being
// used for good.
TEST(OfflineSaveAs, AnImageFileNoCardNamesIsReplacedOnlyWhenTheTechnicianSaysSo)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    const QString left = "ARCHIVI/EEPROM/FIAT/PUNTO/EF789.TVO";
    e.env.writeFile(left, "left by a stopped save-as");
    const QString question =
        Txt(843) + "\n" + BoxVehicleLine("FIAT PUNTO EF789") + "\n" + BoxPathLine(e.env.path(left));
    for (const int answer : {int(AnswerNo), int(AnswerYes)}) {
        SCOPED_TRACE(answer == AnswerYes ? "Yes" : "No");
        QStringList asked;
        SetMessageAnswerer([&asked, &question, answer](const QString& text, int, const QString&) {
            asked << text;
            return text == question ? answer : int(AnswerOk);
        });
        // The plate typed over the one offered, Confirm clicked; a dialog
        // that stays says where the focus went, then is cancelled.
        auto stayed = std::make_shared<QString>();
        Later([stayed] {
            QPointer<AltroF1> d = FindWindow<AltroF1>();
            ASSERT_TRUE(d);
            QApplication::setActiveWindow(d);
            QTest::mouseClick(d->Inf_Scheda[8], Qt::LeftButton);
            QTest::keyClick(d->Inf_Scheda[8], Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d->Inf_Scheda[8], "EF789");
            QTest::mouseClick(d->TastoConferma, Qt::LeftButton);
            if (d && d->isVisible()) {
                *stayed = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none";
                EXPECT_EQ(d->Segnalazione->text(), "");
                QTest::mouseClick(d->TastoCancel, Qt::LeftButton);
            }
        });
        QTest::mouseClick(e.w->Rinomina, Qt::LeftButton);
        if (answer == AnswerNo) {
            EXPECT_EQ(asked, QStringList{question});
            EXPECT_EQ(*stayed, "Inf_Scheda(8)");
            EXPECT_EQ(e.file(left), "left by a stopped save-as");
            EXPECT_EQ(rows(e.db()), 1);
            EXPECT_EQ(e.w->ImagePath, e.env.path(kFile));
        } else {
            EXPECT_EQ(asked, (QStringList{question, Txt(661)}));
            EXPECT_EQ(*stayed, "");
            EXPECT_EQ(e.file(left), e.original);
            EXPECT_EQ(rows(e.db()), 2);
            EXPECT_EQ(e.w->ImagePath, e.env.path(left));
        }
        EXPECT_EQ(QDir(e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO")).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"AB123.TVO", "EF789.TVO"}));
    }

    // A plate a card names is still refused, its file kept.
    EXPECT_TRUE(saveAs(e, "EF789").refused);
    EXPECT_EQ(rows(e.db()), 2);
    EXPECT_EQ(e.file(left), e.original);
}

TEST(OfflineSaveAs, ArchiveHeldElsewhereRefusesAndLeavesNoFile)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    dao::Database other;
    ASSERT_EQ(other.OpenDatabase(e.db()), Error::None);
    const SaveAsResult r = saveAs(e, "CD456");
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.said, Txt(823));
    other.Close();
    EXPECT_FALSE(QFile::exists(e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO")));
    EXPECT_EQ(rows(e.db()), 1);
}

// A full disk at the new vehicle's file: named, and nothing stored.
TEST(OfflineSaveAs, AFullDiskIsNamedAndStoresNothing)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "write") == 0 && path.endsWith(".TVO") ? ENOSPC : 0;
    });
    const SaveAsResult r = saveAs(e, "CD456");
    files::SetFaultInjector({});
    EXPECT_TRUE(r.refused);
    expectNamesFile(r.room, r.said, Txt(823), e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO"), files::kDiskFull);
    EXPECT_FALSE(QFile::exists(e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO")));
    EXPECT_EQ(rows(e.db()), 1);

    // The folder that cannot be written through once the new file has
    // taken its name beside its target: a failed write, named with its
    // cause, and nothing stored.
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "dirsync") == 0 && path.endsWith("PUNTO") ? EIO : 0;
    });
    const SaveAsResult notSynced = saveAs(e, "CD456");
    files::SetFaultInjector({});
    EXPECT_TRUE(notSynced.refused);
    expectNamesFile(notSynced.room, notSynced.said, Txt(823), e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO"),
                    files::kDiskNotReady);
    EXPECT_EQ(QDir(e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(e.env.path(kFile)).fileName()});
    EXPECT_EQ(rows(e.db()), 1);
}

TEST(OfflineSaveAs, ChangesAreCheckedBeforeTheDialogAndAFailedSaveKeepsItsText)
{
    Editor e("ZED", OfflineFixture("AFTM"));
    e.enter(e.w->ValCut[3], "1900");
    const SaveAsResult r = saveAs(e, "CD456");
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(e.w->Segnalazione->text(), Txt(452));
    EXPECT_EQ(rows(e.db()), 1);

    // The new vehicle's file, its edits in it, cannot be put in place: the
    // new vehicle is not stored, and the dialog says why.
    e.enter(e.w->ValCut[3], "1300");
    e.enter(e.w->ValPmp[1], "6");
    const QString target = e.env.path("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO");
    files::SetFaultInjector([target](const char* step, const QString& path) {
        return QString(step) == "rename" && path == target ? ENOSPC : 0;
    });
    const SaveAsResult refused = saveAs(e, "CD456");
    files::SetFaultInjector({});
    EXPECT_TRUE(refused.refused);
    expectNamesFile(refused.room, refused.said, Txt(823), target, files::kDiskFull);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(rows(e.db()), 1);
    EXPECT_TRUE(e.messages.isEmpty());

    // With room, the new vehicle holds the edits from the start.
    EXPECT_FALSE(saveAs(e, "CD456").refused);
    EXPECT_EQ(e.digits("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO"), withBytes(OfflineFixture("AFTM"), {{220, 0x26}}));
    EXPECT_EQ(e.w->Segnalazione->text(), "");
    EXPECT_EQ(rows(e.db()), 2);
    EXPECT_EQ(e.messages, QStringList{Txt(661)});
}

TEST(OfflineSaveAs, CardBoxes)
{
    TestEnv env("ZED");
    AltroF1 d;
    EXPECT_EQ(S.DialogResult, 2);
    EXPECT_EQ(d.LabScheda[8]->text(), Txt(329));
    for (int i = 0; i < 9; ++i)
        d.Inf_Scheda[i]->setText(i < 2 ? "FIAT" : "");
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));

    // Enter walks the boxes, locked ones included, and from the plate to
    // the confirm button without confirming.
    d.Inf_Scheda[0]->setFocus();
    ASSERT_TRUE(WaitFor([&] { return d.Inf_Scheda[0]->hasFocus(); }, 2000));
    QTest::keyClicks(d.Inf_Scheda[0], "X");
    EXPECT_EQ(d.Inf_Scheda[0]->text(), "FIAT");
    QTest::keyClick(d.Inf_Scheda[0], Qt::Key_Return);
    EXPECT_TRUE(d.Inf_Scheda[1]->hasFocus());
    d.Inf_Scheda[8]->setFocus();
    QTest::keyClicks(d.Inf_Scheda[8], " ab12 ");
    QTest::keyClick(d.Inf_Scheda[8], Qt::Key_Return);
    EXPECT_TRUE(d.TastoConferma->hasFocus());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Inf_Scheda[8]->text(), "ab12      ") << "left-aligned, filled to 10";
    EXPECT_EQ(d.Inf_Scheda[8]->cursorPosition(), 0);
    // Enter on the focused confirm button presses it: with no archive here
    // the card is refused, with a beep and the focus back on the plate.
    const int beeps = BeepCount();
    QTest::keyClick(d.TastoConferma, Qt::Key_Return);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_TRUE(d.Inf_Scheda[8]->hasFocus());
    d.Inf_Scheda[8]->setFocus();
    EXPECT_EQ(d.Inf_Scheda[8]->text(), "ab12");

    QTest::mouseClick(d.TastoCancel, Qt::LeftButton);
    EXPECT_EQ(S.DialogResult, 2);
    EXPECT_FALSE(d.isVisible());
}

// An OEM image may not be edited: the save writes nothing and says
// nothing, and the save-as stores the image as it was read.
TEST(OfflineSaveAs, ImageThatMayNotBeEditedIsStoredAsRead)
{
    Editor e("ZED", OfflineFixture("OEM"));
    ASSERT_EQ(e.w->ImageClass, 2);
    Click(e.w->Salva); // disabled
    PressKey(Qt::Key_F5);
    EXPECT_TRUE(e.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(e.env.path("NUOVAEE.EEP")));

    EXPECT_FALSE(saveAs(e, "CD456").refused);
    EXPECT_EQ(e.file("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO"), e.original);
    EXPECT_EQ(rows(e.db()), 2);
    EXPECT_TRUE(e.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(e.env.path("NUOVAEE.EEP")));
}

// An image read from an ECU often holds values the page checks refuse (a
// cut-off step that is no entry of its list). Saved under another vehicle
// untouched, it is a copy: row and file stored, the save's message, the
// focus back in the editor.
TEST(OfflineSaveAs, UntouchedImageThatFailsAPageCheckIsCopied)
{
    const QByteArray digits = withBytes(OfflineFixture("AFTM"), {{227, 0x09}});
    Editor e("ZED", digits);
    e.save();
    ASSERT_EQ(e.w->Segnalazione->text(), Txt(452)) << "the image fails a page check";
    ASSERT_TRUE(e.messages.isEmpty());
    e.w->Cartelle->setFocus();
    const int shownTab = e.w->Cartelle->currentIndex();

    const SaveAsResult r = saveAs(e, "CD456");
    ASSERT_TRUE(r.opened);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(e.messages, QStringList{Txt(661)});
    EXPECT_EQ(e.file("ARCHIVI/EEPROM/FIAT/PUNTO/CD456.TVO"), e.original);
    EXPECT_EQ(e.file(), e.original);
    EXPECT_EQ(rows(e.db()), 2);
    EXPECT_EQ(e.w->Segnalazione->text(), "");
    EXPECT_EQ(e.w->Cartelle->currentIndex(), shownTab) << "no tab brought forward";
    ASSERT_TRUE(WaitFor([&] { return e.w->isAncestorOf(QApplication::focusWidget()); }, 2000))
        << "the focus is back in the editor";

    // The same again is refused, and says why.
    EXPECT_EQ(saveAs(e, "CD456").said, Txt(822));
    EXPECT_EQ(rows(e.db()), 2);
}

// The dialog as the technician meets it, in every language: captions
// whole, the notes over several lines, the focus in the first box he can
// type in.
TEST(OfflineSaveAs, DialogCaptionsNotesAndFirstFocus)
{
    for (int lang = 1; lang <= 4; ++lang) {
        SCOPED_TRACE(lang);
        TestEnv env("ZED");
        S.LanguageIndex = lang;
        AltroF1 d;
        d.Inf_Scheda[0]->setText("FIAT");
        d.Inf_Scheda[7]->setText(vb::FixedLength("old note", 300));
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        ASSERT_TRUE(WaitFor([&] { return d.Inf_Scheda[2]->hasFocus(); }, 2000)) << "the year box";
        for (QLabel* caption : d.LabScheda) {
            expectWhole(caption);
            for (QLineEdit* box : d.Inf_Scheda)
                if (box->isVisible()) {
                    EXPECT_FALSE(caption->geometry().intersects(box->geometry()))
                        << caption->objectName().toStdString() << " over " << box->objectName().toStdString();
                }
        }
        EXPECT_EQ(d.Notes->toPlainText(), "old note");

        // The notes wrap over several lines and keep one line as stored.
        d.Inf_Scheda[6]->setFocus();
        QTest::keyClick(d.Inf_Scheda[6], Qt::Key_Return);
        ASSERT_TRUE(d.Notes->hasFocus());
        QTest::keyClick(d.Notes, Qt::Key_Space);
        const QString words = QString("word ").repeated(50);
        QTest::keyClicks(d.Notes, words);
        EXPECT_GT(d.Notes->document()->documentLayout()->documentSize().height(), 2)
            << "more than one line shown";
        QTest::keyClick(d.Notes, Qt::Key_Return);
        EXPECT_TRUE(d.Inf_Scheda[8]->hasFocus()) << "Enter moves on";
        EXPECT_FALSE(d.Inf_Scheda[7]->text().contains('\n'));
        EXPECT_EQ(d.Inf_Scheda[7]->text().size(), 300);
        EXPECT_TRUE(d.Inf_Scheda[7]->text().startsWith("old note " + words.trimmed()));
        QTest::mouseClick(d.TastoCancel, Qt::LeftButton);
    }
}

// ---------------------------------------------------------------- stopped and failed saves-as

namespace {

const QString kNewFile = QStringLiteral("ARCHIVI/EEPROM/FIAT/PUNTO/NEW1.TVO");

// The room of the save-as dialog's status line.
PathRoom dialogRoom;

// An edit saved under a new vehicle, NEW1, its plate typed into the dialog
// and confirmed with a click; the dialog's text when it stays (then
// cancelled), else "".
QString saveEditAs(Editor& e)
{
    auto said = std::make_shared<QString>();
    Later([said] {
        AltroF1* d = FindWindow<AltroF1>();
        if (!d)
            return;
        // The opened vehicle's plate typed over, in the dialog on show.
        QApplication::setActiveWindow(d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        QTest::mouseClick(d->Inf_Scheda[8], Qt::LeftButton);
        EXPECT_TRUE(WaitFor([d] { return d->Inf_Scheda[8]->hasFocus(); }, 2000));
        QTest::keyClick(d->Inf_Scheda[8], Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d->Inf_Scheda[8], Qt::Key_Backspace);
        QTest::keyClicks(d->Inf_Scheda[8], "NEW1");
        QTest::mouseClick(d->TastoConferma, Qt::LeftButton);
        if (d->isVisible()) {
            *said = d->Segnalazione->text();
            dialogRoom = RoomOf(d->Segnalazione);
            expectWhole(d->Segnalazione);
            QTest::mouseClick(d->TastoCancel, Qt::LeftButton);
        }
    });
    QTest::mouseClick(e.w->Rinomina, Qt::LeftButton);
    return *said;
}

// Every card of the archive under `folder` by its FILE, as the next start
// finds them.
QStringList platesIn(const QString& folder)
{
    dao::Database db;
    if (db.OpenDatabase(folder + "/ARCHIVI/ARCHIVIO.MDB") != Error::None)
        return {"archive not open"};
    dao::Recordset rs;
    rs.Open(db, "EEPROM");
    QStringList out;
    for (; !rs.Eof(); rs.MoveNext())
        out << rs.Text("FILE").trimmed();
    return out;
}

// The save-as of an edited image (ValPmp(1) typed as 6) under NEW1, each
// run in an editor and a program folder of its own.
struct StoppedSaveAs : ::testing::Test {
    std::unique_ptr<Editor> e;
    const QByteArray edited = withBytes(OfflineFixture("AFTM"), {{220, 0x26}});

    QString fresh()
    {
        e.reset();
        e = std::make_unique<Editor>("ZED", OfflineFixture("AFTM"));
        e->enter(e->w->ValPmp[1], "6");
        return e->env.folder();
    }

    // The opened vehicle as it was, and NEW1's card with its image as
    // edited (never the image as it was opened) or neither; nothing left
    // beside them.
    CardHeld held(const QString& folder, std::string& why)
    {
        auto read = [&folder](const QString& rel) {
            QFile f(folder + "/" + rel);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        const QStringList plates = platesIn(folder);
        const QByteArray image = read(kNewFile);
        const QByteArray digits = image == "<missing>" ? image : ImageDigits(image);
        why = (plates.join(" ; ") + " with NEW1's image "
               + (digits == edited ? "as edited" : digits == ImageDigits(e->original) ? "as opened" : QString(digits.left(20))))
                  .toStdString();
        if (read(kFile) != e->original)
            return why += ", the opened vehicle's image changed", CardHeld::Mixed;
        return HeldAs(plates == QStringList{"AB123", "NEW1"} && digits == edited,
                      plates == QStringList{"AB123"} && image == "<missing>", HiddenFilesIn(folder + "/ARCHIVI"), why);
    }

    CardWriter writer()
    {
        return {[this] { return fresh(); }, [this] { return saveEditAs(*e); },
                [this](const QString& folder, std::string& why) { return held(folder, why); },
                [this](const QString& refusal, CardHeld h, int err, const FileStep& step) {
                    if (h == CardHeld::New && step.step == "dirsync") {
                        // The image in place, its folder not written through:
                        // a failed write, which the next start settles.
                        EXPECT_EQ(refusal, "");
                        EXPECT_EQ(e->messages,
                                  QStringList{NotWrittenFileText(892, e->env.path(kNewFile), ToldAs(err))});
                        return;
                    }
                    if (h == CardHeld::New) {
                        EXPECT_EQ(refusal, "");
                        EXPECT_EQ(e->messages, QStringList{Txt(661)});
                        return;
                    }
                    const QString file = refusal.contains("ARCHIVIO.MDB") ? e->db() : e->env.path(kNewFile);
                    expectNamesFile(dialogRoom, refusal, Txt(823), file, ToldAs(err));
                    EXPECT_TRUE(e->messages.isEmpty());
                }};
    }
};

} // namespace

// The save-as of an edited image stopped at each file step from the new
// card's commit to its end, the program then started again: NEW1's card
// stands with its edited image or neither does, and the opened vehicle is
// untouched. Each step's state is the program folder as the seam found it
// just before that step.
TEST_F(StoppedSaveAs, AtAnyStepFromTheCardsCommitTheNewCardStandsWithItsImageAfterTheNextStart)
{
    ExpectEachKillThenStartOldOrNew(writer());
}

// The same save-as with one of those file calls failing (a full disk, an
// I/O error): what the technician is told is what the archive holds, the
// file and the cause named: no new vehicle (the dialog says the archive
// could not be written), or the new vehicle with its changes; also after
// the next start.
TEST_F(StoppedSaveAs, AFailedFileCallIsToldAsTheArchiveHoldsIt)
{
    ExpectEachFailureToldAsHeld(writer());
}

// NEW1's image not put in place after its card's commit, and the card then
// not taken out either (the disk gone read-only): a box says that the card
// is stored and its image is put in place at the next start, which does
// so.
TEST_F(StoppedSaveAs, AFailedPutBackIsToldAsTheArchiveHoldsIt)
{
    ExpectFailedPutBackToldAsHeld(writer(), kNewFile, [this](const QString& refusal, const QString& folder) {
        EXPECT_EQ(refusal, "");
        EXPECT_EQ(e->messages, QStringList{NotWrittenFileText(892, folder + "/" + kNewFile, ToldAs(EROFS))});
    });
}

} // namespace TAVO_TEST_FILE
} // namespace
