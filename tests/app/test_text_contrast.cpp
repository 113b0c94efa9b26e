// Text the technician must read, measured from the drawn windows: every red
// warning (status lines, notices, the message box) stands out from its
// background by 4.5 : 1 or better and still reads as red; the settings and
// tuning windows, greyed while they read the ECU and after a read that
// failed, keep their captions and values as readable, and their value boxes
// look apart from editable ones meanwhile.
#include "archive/AggSchemi.h"
#include "archive/AltroF.h"
#include "archive/Consulto.h"
#include "core/Commands.h"
#include "core/Infor.h"
#include "core/Messaggio.h"
#include "core/PassWord.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/InEEPROM.h"
#include "memview/LeggoEEPROM.h"
#include "settings/Anomalie.h"
#include "settings/Imposta.h"
#include "support/Clicks.h"
#include "support/Contrast.h"
#include "support/TestEnv.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include "archive/ArchiveData.h"

#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedArchive, SharedLink);

namespace {

// A text drawn in a warning's red that reads: 4.5 : 1 or better, and red
// (not a dark grey or a brown).
void expectReadableRed(QWidget* label)
{
    const contrast::Drawn d = contrast::Measure(label);
    EXPECT_GT(d.inked, 10) << "a text is drawn";
    EXPECT_GE(d.ratio, 4.5) << contrast::Describe(d);
    EXPECT_TRUE(qRed(d.text) >= 0x90 && qGreen(d.text) * 4 <= qRed(d.text) && qBlue(d.text) * 4 <= qRed(d.text))
        << contrast::Describe(d) << " does not read as red";
}

} // namespace

TEST(WarningRed, StatusLinesNoticesAndTheMessageBoxReadAsRed)
{
    TestEnv env("ZED");
    tuningtest::TestEcu ecu;
    ecu.decode();

    // The fault list's status line, on a white ground of its own, after a
    // read the ECU left unanswered.
    std::unique_ptr<Anomalie> faults(new Anomalie());
    OnCommandTimeout();
    EXPECT_EQ(faults->Segnalazione->text(), Txt(231));
    std::unique_ptr<InEEPROM> initialise(new InEEPROM());
    // The memory viewer's source line as a read from the ECU leaves it.
    std::unique_ptr<LeggoEEPROM> viewer(new LeggoEEPROM());
    viewer->Informo->setText(Txt(551));
    std::unique_ptr<Infor> about(new Infor());
    std::unique_ptr<PassWord> keyword(new PassWord());
    std::unique_ptr<Consulto> diagrams(new Consulto());
    std::unique_ptr<AggSchemi> update(new AggSchemi());

    struct Case {
        const char* what;
        QWidget* window;
        QLabel* label;
    };
    const Case cases[] = {
        {"fault list status line", faults.get(), faults->Segnalazione},
        {"initialise warning", initialise.get(), initialise->MessaggioSel},
        {"viewer's source", viewer.get(), viewer->Informo},
        {"about title", about.get(), about->lblTitle},
        {"keyword prompt", keyword.get(), keyword->LabPass},
        {"diagram caption", diagrams.get(), diagrams->LabSchema},
        {"diagram update caption", update.get(), update->Labsalva[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShowActive(c.window);
        ASSERT_FALSE(c.label->text().isEmpty());
        expectReadableRed(c.label);
        c.window->hide();
    }

    // The restore's conflict question under its card, on the window's grey,
    // as the restore asks it.
    archivetest::AddRows(env.path("BACKUP/ARCHIVI/DBEEPROM.MDB"), "EEPROM",
                         {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "AB123CD"}}});
    ASSERT_EQ(S.SourceDb.OpenDatabase(env.path("BACKUP/ARCHIVI/DBEEPROM.MDB")), dao::Error::None);
    ASSERT_EQ(S.SourceRs.Open(S.SourceDb, "EEPROM"), dao::Error::None);
    bool asked = false;
    Later([&] {
        auto* conflict = FindWindow<AltroF>();
        ASSERT_NE(conflict, nullptr);
        SCOPED_TRACE("conflict question");
        EXPECT_EQ(conflict->Segnalazione->text(), Txt(575));
        expectReadableRed(conflict->Segnalazione);
        asked = true;
        QTest::mouseClick(conflict->TastoNo, Qt::LeftButton);
    });
    EXPECT_EQ(AskConflict(1, nullptr), kConflictSkip);
    EXPECT_TRUE(asked);
    S.SourceRs.Close();
    S.SourceDb.Close();

    // The program's message box, white, as Ask shows it.
    SetMessageAnswerer({});
    bool measured = false;
    Later([&] {
        auto* box = FindWindow<Messaggio>();
        ASSERT_NE(box, nullptr);
        SCOPED_TRACE("message box");
        expectReadableRed(box->Segnalazione);
        measured = true;
        QTest::mouseClick(box->TastoOK, Qt::LeftButton);
    });
    ShowMessage(Txt(575), 48, Txt(170), 4);
    EXPECT_TRUE(measured);
}

namespace {

// A settings or tuning window, its page, the captions and value boxes on it.
struct PageWindow {
    const char* name;
    int page;
    int readCode;
    int partly; // replies given before the line falls silent
    std::function<TavoDialog*()> open;
    std::function<QFrame*(TavoDialog*)> frame;
};

// The grounds of a page's value boxes and lists, by name, as drawn when
// the technician may edit them.
using Grounds = QHash<QString, QRgb>;

// Each caption and value the page shows reads at 4.5 : 1. Read whole
// (`editable`), the grounds of the page's boxes and lists are kept in
// `grounds`; greyed, each must look apart from its editable self.
void expectPage(QFrame* page, Grounds& grounds, bool editable)
{
    int captions = 0, values = 0;
    for (QLabel* l : page->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().trimmed().isEmpty())
            continue;
        SCOPED_TRACE(l->objectName().toStdString());
        const contrast::Drawn d = contrast::Measure(l);
        EXPECT_GE(d.ratio, 4.5) << contrast::Describe(d);
        ++captions;
    }
    for (QWidget* box : page->findChildren<QWidget*>()) {
        auto* edit = qobject_cast<QLineEdit*>(box);
        auto* list = qobject_cast<QComboBox*>(box);
        if ((!edit && !list) || !box->isVisible())
            continue;
        SCOPED_TRACE(box->objectName().toStdString());
        const contrast::Drawn d = contrast::Measure(box, 3);
        if (editable)
            grounds[box->objectName()] = d.background;
        else
            EXPECT_NE(d.background, grounds.value(box->objectName())) << "looks editable";
        if ((edit ? edit->text() : list->currentText()).trimmed().isEmpty())
            continue;
        EXPECT_GE(d.ratio, 4.5) << contrast::Describe(d);
        ++values;
    }
    EXPECT_GT(captions, 0);
    EXPECT_GT(values, 0);
}

} // namespace

TEST(GreyedPages, ReadableAndNotEditableWhileReadingAndAfterAFailedRead)
{
    const PageWindow windows[] = {
        {"Imposta", 0, PendSetLoad, 3, [] { return new Imposta(); },
         [](TavoDialog* w) -> QFrame* { return static_cast<Imposta*>(w)->MP1[0]; }},
        {"MessaP", 1, PendTuneLoad, 11, [] { return new MessaP(); },
         [](TavoDialog* w) -> QFrame* { return static_cast<MessaP*>(w)->MP1[1]; }},
    };
    for (const PageWindow& c : windows) {
        SCOPED_TRACE(c.name);
        TestEnv env("ZED");
        tuningtest::TestEcu ecu;
        ecu.listen();
        ecu.decode();
        S.TuningPage = c.page;

        // Read whole: the boxes as the technician edits them.
        std::unique_ptr<TavoDialog> read(c.open());
        tuningtest::AnswerReads(ecu, c.readCode);
        ShowActive(read.get());
        ASSERT_TRUE(c.frame(read.get())->isEnabled());
        Grounds grounds;
        {
            SCOPED_TRACE("read whole");
            expectPage(c.frame(read.get()), grounds, true);
        }
        read.reset();

        // A read the line leaves part-way.
        std::unique_ptr<TavoDialog> w(c.open());
        tuningtest::AnswerReads(ecu, c.readCode, c.partly);
        ASSERT_EQ(S.PendingCommand, c.readCode);
        ShowActive(w.get());
        {
            SCOPED_TRACE("while reading");
            expectPage(c.frame(w.get()), grounds, false);
        }
        OnCommandTimeout();
        ASSERT_FALSE(c.frame(w.get())->isEnabled()) << "only leaving is possible";
        EXPECT_EQ(w->Segnalazione->text(), Txt(231));
        {
            SCOPED_TRACE("after a failed read");
            expectPage(c.frame(w.get()), grounds, false);
            expectReadableRed(w->Segnalazione);
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
