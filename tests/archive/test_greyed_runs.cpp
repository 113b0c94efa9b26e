// The backup, restore and diagram update windows, greyed while a run they
// started copies files, as the technician watches them: every text he reads (the card of
// the row being restored, the lists, the folder, the captions) stands out
// from its background by 4.5 : 1 or better, measured from what is drawn in
// the middle of the run.
#include "archive/AggSchemi.h"
#include "archive/FolderPicker.h"
#include "archive/Ripri.h"
#include "archive/RipriP.h"
#include "archive/Salvat.h"
#include "archive/SalvatP.h"
#include "core/SharedApp.h"
#include "platform/Files.h"
#include "support/Clicks.h"
#include "support/Contrast.h"

#include "archive/ArchiveFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

using namespace archivetest;

namespace {

Row vehicle(const char* make, const char* model, const char* file)
{
    return {{"MARCA", make},       {"MODELLO", model},     {"ANNO", "2004"}, {"SIGLA_MOTORE", "188A4000"},
            {"TIPO_CENTR", "AFTM"}, {"RIDUTTORE", "RX 90"}, {"MISCELATORE", "M 26"}, {"NOTE", "Mixer set 3"},
            {"FILE", file},         {"TIPOEE", "0"}};
}

// Ticks the list's entry `text` with a click on its line.
template <class W> void tickLine(W* w, const QString& text)
{
    const auto found = w->ElencoEsi->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    ClickLine(w->ElencoEsi, w->ElencoEsi->row(found.first()));
}

// Types `folder` into the destination box over the folder it shows, as the
// technician does: a click into it, the whole text selected from its end
// (the box takes no Ctrl+A), the folder typed over it. Typed at the click
// alone, it would land in the middle of the shown folder, and the run would
// write to a folder made of both, outside the test's own.
template <class Box> void typeFolder(Box* box, const QString& folder)
{
    QTest::mouseClick(box, Qt::LeftButton);
    if constexpr (std::is_same_v<Box, QLineEdit>) {
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
    } else {
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QTest::keyClicks(box, folder);
    if constexpr (std::is_same_v<Box, QLineEdit>)
        ASSERT_EQ(box->text(), folder);
    else
        ASSERT_EQ(box->toPlainText(), folder);
}

class GreyedRuns : public ArchiveRunTest {
protected:
    // Clicks `start` of `w` and measures the window once the run writes
    // its first image (a name ending in `file`); how many texts it read.
    int measureWhileRunning(QWidget* w, QPushButton* start, const QString& file)
    {
        int measured = 0;
        bool greyed = false;
        files::SetFaultInjector([&](const char* step, const QString& path) {
            if (measured == 0 && qstrcmp(step, "write") == 0 && path.contains(file)) {
                greyed = !w->isEnabled();
                measured = contrast::ExpectTextsReadable(w);
            }
            return 0;
        });
        QTest::mouseClick(start, Qt::LeftButton);
        files::SetFaultInjector({});
        EXPECT_TRUE(greyed) << "measured while the run works";
        EXPECT_TRUE(w->isEnabled()) << "the run ended";
        return measured;
    }

    QTemporaryDir backup;
};

} // namespace

TEST_F(GreyedRuns, BackupAndRestoreWindowsStayReadable)
{
    // The program folder's archive, to be saved.
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "PANDA", "AB123CD")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/AB123CD.TVO"), Image(1));
    // A backup set for each restore.
    AddRows(backup.path() + "/ARCHIVI/DBEEPROM.MDB", "EEPROM", {vehicle("LANCIA", "YPSILON", "EF456GH")});
    WriteBytes(backup.path() + "/ARCHIVI/EEPROM/LANCIA/YPSILON/EF456GH.TVO", Image(2));
    QTemporaryDir other;
    AddRows(other.path() + "/ARCHIVI/DBEEPROM.MDB", "EEPROM", {vehicle("FORD", "KA", "KL789MN")});
    WriteBytes(other.path() + "/ARCHIVI/EEPROM/FORD/KA/KL789MN.TVO", Image(3));
    S.ArchiveKind = 1;

    {
        SCOPED_TRACE("backup");
        QTemporaryDir out;
        Salvat w;
        ShowActive(&w);
        typeFolder(w.NomeFileS, out.path());
        EXPECT_GT(measureWhileRunning(&w, w.Salva, "AB123CD"), 0);
    }
    {
        SCOPED_TRACE("partial backup");
        QTemporaryDir out;
        SalvatP w;
        ShowActive(&w);
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        tickLine(&w, "FIAT PANDA");
        typeFolder(w.NomeFileS, out.path());
        EXPECT_GT(measureWhileRunning(&w, w.Salva, "AB123CD"), 0);
    }
    {
        SCOPED_TRACE("restore");
        Ripri w;
        ShowActive(&w);
        ASSERT_TRUE(w.Directory->SetPath(backup.path()));
        EXPECT_GT(measureWhileRunning(&w, w.Ripristina, "EF456GH"), 0);
    }
    {
        SCOPED_TRACE("partial restore");
        RipriP w;
        ShowActive(&w);
        ASSERT_TRUE(w.Directory->SetPath(other.path()));
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        tickLine(&w, "FORD KA");
        EXPECT_GT(measureWhileRunning(&w, w.Ripristina, "KL789MN"), 0);
    }
    {
        SCOPED_TRACE("diagram update");
        QTemporaryDir volume;
        WriteBytes(volume.path() + "/SCHEMI/ATTUALI/TAVO/Fiat/punto.pdf", "punto");
        AggSchemi w;
        ShowActive(&w);
        w.DiscoOr->SetDrive(volume.path());
        EXPECT_GT(measureWhileRunning(&w, w.Salva, "punto.pdf"), 0);
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

} // namespace TAVO_TEST_FILE
} // namespace
