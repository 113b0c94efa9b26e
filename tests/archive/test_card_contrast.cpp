// Values shown in controls that their window disables or locks, as the
// technician reads them: the restore's conflict card while its question is
// asked, the label editor's covered rows, the locked boxes of a card. Each
// text must stand out from its background by at least 4.5 : 1
// (relative-luminance contrast), measured from what is drawn, and a disabled
// or locked box must still look apart from an editable one.
#include "archive/AltroF.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "memview/LabelEditor.h"
#include "memview/LeggoEEPROM.h"
#include "offline/AltroF1.h"
#include "support/Clicks.h"
#include "support/Contrast.h"
#include "support/TestEnv.h"

#include "archive/ArchiveData.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedArchive);

using namespace archivetest;

using contrast::Drawn;

TEST(DisabledData, TextsStandOutFromTheirBackground)
{
    TestEnv env("ZED");
    // The conflict card: a backup row with every field filled.
    const QString backup = env.path("BACKUP/ARCHIVI/DBEEPROM.MDB");
    AddRows(backup, "EEPROM",
            {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"ANNO", "2004"}, {"SIGLA_MOTORE", "188A4000"},
              {"TIPO_CENTR", "AFTM 2"}, {"RIDUTTORE", "RX 90"}, {"MISCELATORE", "M 26"}, {"NOTE", "Mixer set 3"},
              {"FILE", "AB123CD"}, {"TIPOEE", "0"}}});
    ASSERT_EQ(S.SourceDb.OpenDatabase(backup), dao::Error::None);
    ASSERT_EQ(S.SourceRs.Open(S.SourceDb, "EEPROM"), dao::Error::None);
    std::unique_ptr<AltroF> conflict(new AltroF(1));
    S.SourceRs.Close();
    S.SourceDb.Close();
    ShowActive(conflict.get());
    ASSERT_FALSE(conflict->Scheda->isEnabled()) << "the question is asked with the card disabled";

    // The label editor: cell 47 is covered by the 32-bit variable at 46.
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNome_46=lungo\r\nNByte_46=3\r\nNome_47=coperto\r\nNByte_47=-1\r\n"
                                "NByte_48=-1\r\nNByte_49=-1\r\n");
    auto* viewer = new LeggoEEPROM();
    QPointer<LabEEPROM> labels = new LabEEPROM(viewer);
    ShowActive(labels.data());
    ASSERT_FALSE(labels->NomeVar[0][47]->isEnabled());

    // An editable box as the technician knows it, for comparison.
    const QRgb editable = contrast::Measure(labels->NomeVar[0][46], 3).background;

    struct Case {
        const char* what;
        QWidget* control;
        bool box; // a box: it must look apart from an editable one
    };
    std::vector<Case> cases;
    for (int i = 0; i < 9; ++i) {
        cases.push_back({"conflict card box", conflict->Inf_Scheda[i], true});
        cases.push_back({"conflict card caption", conflict->LabScheda[i], false});
    }
    cases.push_back({"covered cell's name", labels->NomeVar[0][47], true});
    cases.push_back({"covered cell's address", labels->IndEEPROM[0][47], false});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.control->objectName().toStdString());
        // A box's frame is left out.
        const Drawn d = contrast::Measure(c.control, c.box ? 3 : 0);
        EXPECT_GT(d.inked, 10) << "a text is drawn";
        EXPECT_GE(d.ratio, 4.5) << contrast::Describe(d);
        if (c.box) {
            EXPECT_NE(d.background, editable) << "looks like an editable box";
        }
    }

    // Rename: the boxes the technician may now correct look editable, the
    // make and model stay locked.
    QTest::mouseClick(conflict->TastoRinomina, Qt::LeftButton);
    ASSERT_TRUE(conflict->Scheda->isEnabled());
    EXPECT_EQ(contrast::Measure(conflict->Inf_Scheda[2], 3).background, editable);
    EXPECT_NE(contrast::Measure(conflict->Inf_Scheda[0], 3).background, editable);
    delete viewer;
}

// The save-as card of the offline editor locks make and model as the
// conflict card does: they must look as locked, and read as well.
TEST(DisabledData, LockedCardBoxesLookApartFromEditableOnes)
{
    TestEnv env("ZED");
    AltroF1 card;
    for (int i = 0; i < 9; ++i)
        card.Inf_Scheda[i]->setText(i < 2 ? "FIAT" : "2004");
    ShowActive(&card);
    const QRgb editable = contrast::Measure(card.Inf_Scheda[2], 3).background;
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(card.Inf_Scheda[i]->isReadOnly());
        const Drawn d = contrast::Measure(card.Inf_Scheda[i], 3);
        EXPECT_NE(d.background, editable) << "looks like an editable box";
        EXPECT_GE(d.ratio, 4.5) << contrast::Describe(d);
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
