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
#include "support/TestEnv.h"

#include "archive/ArchiveData.h"

#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

SHARED_STATE(SharedArchive);

using namespace archivetest;

namespace {

double channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb c)
{
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a control's text looks like in its window as drawn, the window
// active as when the technician works in it: the background
// (the commonest colour inside its frame), the text (of the colours drawn
// in a few pixels at least, the one that stands out most from it: the core
// of the strokes, not their smoothed edges) and how many pixels differ from
// the background.
struct Drawn {
    QRgb background = 0;
    QRgb text = 0;
    int inked = 0;
    double ratio = 1;
};

Drawn drawn(QWidget* control, int inset)
{
    QWidget* window = control->window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r =
        QRect(control->mapTo(window, QPoint(0, 0)), control->size()).adjusted(inset, inset, -inset, -inset);
    QHash<QRgb, int> count;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++count[shot.pixel(x, y)];
    Drawn d;
    int most = 0;
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            d.background = it.key();
        }
    for (auto it = count.begin(); it != count.end(); ++it) {
        if (it.key() == d.background)
            continue;
        d.inked += it.value();
        const double c = contrast(it.key(), d.background);
        if (it.value() >= 5 && c > d.ratio) {
            d.ratio = c;
            d.text = it.key();
        }
    }
    return d;
}

QString colour(QRgb c)
{
    return QColor(c).name();
}

} // namespace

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
    const QRgb editable = drawn(labels->NomeVar[0][46], 3).background;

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
        const Drawn d = drawn(c.control, c.box ? 3 : 0);
        EXPECT_GT(d.inked, 10) << "a text is drawn";
        EXPECT_GE(d.ratio, 4.5) << "text " << colour(d.text).toStdString() << " on "
                                << colour(d.background).toStdString();
        if (c.box) {
            EXPECT_NE(d.background, editable) << "looks like an editable box";
        }
    }

    // Rename: the boxes the technician may now correct look editable, the
    // make and model stay locked.
    QTest::mouseClick(conflict->TastoRinomina, Qt::LeftButton);
    ASSERT_TRUE(conflict->Scheda->isEnabled());
    EXPECT_EQ(drawn(conflict->Inf_Scheda[2], 3).background, editable);
    EXPECT_NE(drawn(conflict->Inf_Scheda[0], 3).background, editable);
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
    const QRgb editable = drawn(card.Inf_Scheda[2], 3).background;
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(card.Inf_Scheda[i]->isReadOnly());
        const Drawn d = drawn(card.Inf_Scheda[i], 3);
        EXPECT_NE(d.background, editable) << "looks like an editable box";
        EXPECT_GE(d.ratio, 4.5) << "text " << colour(d.text).toStdString() << " on "
                                << colour(d.background).toStdString();
    }
}
