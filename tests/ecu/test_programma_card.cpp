// The vehicle-card windows driven as the technician drives them: only his
// click or arrow key on a list line picks a card, a padded box shows its
// text from the start, Enter walks to the window's button and presses it,
// and whatever the card holds, in any language, every text stays inside
// its control and the window keeps its designed size.
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/PendingCodes.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Windows.h"
#include "ecu/Infile.h"
#include "ecu/Programma.h"
#include "live/Memorf.h"
#include "platform/Dao.h"
#include "support/Clicks.h"
#include "support/PrintTexts.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <type_traits>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {

const QString kLongNote = [] {
    QString note;
    while (note.size() < 300)
        note += QString("service %1 mixer replaced, ").arg(note.size());
    return note.left(300);
}();

struct CardWindows : ::testing::Test {
    TestEnv env;
    QStringList asked;

    void SetUp() override
    {
        ASSERT_TRUE(EnsureEepromArchive(env.folder(), "ARCHIVIO.MDB"));
        ASSERT_TRUE(EnsureDataArchive(env.folder(), "ARCHDATI.MDB"));
        S.EcuFamily = 0;
        S.EcuVariant = 0;
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            asked << text;
            return int(AnswerNo);
        });
        // As the archive save stores them: padded to the fields' lengths.
        addCard("Opel", "Astra", "AB12", "new mixer");
        addCard("Opel", "Corsa", "CD34", "");
    }
    void TearDown() override
    {
        for (TavoDialog* w : {static_cast<TavoDialog*>(FindWindow<Programma>()),
                              static_cast<TavoDialog*>(FindWindow<Infile>()),
                              static_cast<TavoDialog*>(FindWindow<Memorf>())})
            if (w)
                UnloadWindow(w);
        Settle();
    }

    void addCard(const QString& make, const QString& model, const QString& file, const QString& note)
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        rs.AddNew();
        rs.SetValue("MARCA", make.leftJustified(50));
        rs.SetValue("MODELLO", model.leftJustified(50));
        rs.SetValue("ANNO", "2001");
        rs.SetValue("NOTE", note.leftJustified(300));
        rs.SetValue("FILE", file);
        rs.SetValue("TIPOEE", "0");
        ASSERT_EQ(rs.Update(), dao::Error::None);
    }

    template <typename W> W* open() { return ShowActive(new W()); }
};

// The card as a text: the boxes, the values and the ECU type.
template <typename W> QString Shown(const W& w)
{
    QStringList out;
    for (const QLineEdit* box : w.Inf_Scheda)
        out << box->text().trimmed();
    if constexpr (std::is_same_v<W, Programma>)
        for (const QLabel* value : w.InfSc)
            out << value->text().trimmed();
    out << w.T_E->text();
    return out.join('|');
}

// What a label or a box shows fits in it (texts of one line).
bool Fits(const QWidget* w, const QString& text)
{
    return w->fontMetrics().horizontalAdvance(text) <= w->contentsRect().width();
}

} // namespace

TEST_F(CardWindows, OpeningTheWindowOrEnteringTheListPicksNothing)
{
    auto check = [](auto* w) {
        const QString empty = Shown(*w);
        ASSERT_EQ(w->ElencoEsi->count(), 2);
        // The focus walks into the list by the keys, as he would move it.
        ASSERT_TRUE(TabTo(w->ElencoEsi));
        Settle();
        EXPECT_EQ(Shown(*w), empty) << w->WindowName();
        EXPECT_EQ(w->ElencoEsi->currentRow(), -1);
        EXPECT_EQ(w->Scheda->title(), Txt(301));

        // The first arrow key picks the first line, the next the second.
        PressKey(Qt::Key_Down);
        EXPECT_EQ(w->Inf_Scheda[1]->text().trimmed(), "Astra");
        PressKey(Qt::Key_Down);
        EXPECT_EQ(w->Inf_Scheda[1]->text().trimmed(), "Corsa");
        UnloadWindow(w);
        Settle();
    };
    check(open<Programma>());
    check(open<Infile>());
}

TEST_F(CardWindows, AClickedLineFillsTheCardAndItsPaddedBoxesShowTheirStart)
{
    Programma* w = open<Programma>();
    ClickLine(w->ElencoEsi, 1);
    EXPECT_EQ(Shown(*w), "Opel|Corsa|2001||||||CD34|AFTM");
    ClickLine(w->ElencoEsi, 0);
    EXPECT_EQ(Shown(*w), "Opel|Astra|2001|||||new mixer|AB12|AFTM");
    EXPECT_EQ(w->Scheda->title(), Txt(301) + " - Opel Astra ");
    EXPECT_EQ(w->ElencoEsi->count(), 2) << "the list stays as it was";
    for (QLineEdit* box : w->Inf_Scheda) {
        EXPECT_EQ(box->text().size(), 50) << box->text().toStdString();
        EXPECT_EQ(box->cursorPosition(), 0) << "the text, not its padding, is seen";
    }

    // Typing over the make and leaving the box by Enter: padded again and
    // still seen from its start.
    QTest::mouseClick(w->Inf_Scheda[0], Qt::LeftButton);
    ASSERT_TRUE(w->Inf_Scheda[0]->hasFocus());
    EXPECT_EQ(w->Inf_Scheda[0]->text(), "Opel");
    QTest::keyClicks(w->Inf_Scheda[0], "x");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(w->Inf_Scheda[0]->text().size(), 50);
    EXPECT_EQ(w->Inf_Scheda[0]->cursorPosition(), 0);
    EXPECT_EQ(w->ElencoEsi->count(), 0) << "no card begins with the typed make";
}

TEST_F(CardWindows, EnterWalksToTheProgrammeButtonAndPressesIt)
{
    Programma* w = open<Programma>();
    const QString title = w->Scheda->title();
    QTest::mouseClick(w->Inf_Scheda[0], Qt::LeftButton);
    QTest::keyClicks(w->Inf_Scheda[0], " Opel");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Inf_Scheda[1]);
    QTest::keyClicks(w->Inf_Scheda[1], "Astra");
    PressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->TastoProg);
    EXPECT_EQ(w->Inf_Scheda[0]->text(), "Opel" + QString(46, ' '));
    EXPECT_EQ(w->Inf_Scheda[1]->text(), "Astra" + QString(45, ' '));
    EXPECT_EQ(w->Scheda->title(), title) << "typing does not retitle the card";
    EXPECT_EQ(w->ElencoEsi->count(), 1);
    EXPECT_TRUE(asked.isEmpty());

    // Typed, not picked: Enter presses the button, which refuses.
    PressKey(Qt::Key_Return);
    EXPECT_EQ(asked, QStringList{Txt(318)});
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->InfSc[6]->text().isEmpty());
}

TEST_F(CardWindows, LongValuesStayInsideTheCardAndTheWindowKeepsItsSize)
{
    const QString longMake = "Mercedes-Benz Nutzfahrzeuge und Sonderfahrzeuge X";
    addCard(longMake, "Sprinter 316 CDI Kastenwagen Hochdach lang 4x4 AB", "XY9876543Z", kLongNote);
    Programma* w = open<Programma>();
    const QSize designed = w->size();
    const int listWidth = w->ElencoEsi->width();
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_LE(designed.width(), 1366 - 16);
    EXPECT_LE(designed.height(), 768 - 80);

    ASSERT_EQ(w->ElencoEsi->item(0)->text(), longMake.toUpper() + " Sprinter 316 CDI Kastenwagen Hochdach lang 4x4 AB");
    ClickLine(w->ElencoEsi, 0);
    ASSERT_EQ(w->InfSc[5]->text().trimmed(), kLongNote);
    Settle();
    EXPECT_EQ(w->size(), designed);
    EXPECT_EQ(w->ElencoEsi->width(), listWidth);
    EXPECT_TRUE(screen.isEmpty() || w->width() <= screen.width());

    // The notes: their start, in at most three lines, cut with an ellipsis.
    auto* note = static_cast<CardValue*>(w->InfSc[5]);
    const QStringList lines = note->ShownLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("service 0 mixer replaced"));
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026)));
    for (const QString& line : lines)
        EXPECT_TRUE(Fits(note, line)) << line.toStdString();
    EXPECT_LE(note->geometry().bottom(), w->InfSc[6]->geometry().top());
    // Every other value and the caption: inside their rectangles.
    for (int i : {0, 1, 2, 3, 4, 6}) {
        auto* value = static_cast<CardValue*>(w->InfSc[i]);
        for (const QString& line : value->ShownLines())
            EXPECT_TRUE(Fits(value, line)) << i;
    }
    EXPECT_TRUE(w->Scheda->title().startsWith(Txt(301) + " - " + longMake.left(20)));
    EXPECT_LE(w->Scheda->fontMetrics().horizontalAdvance(w->Scheda->title()), w->Scheda->width() - 16);
    // The boxes scroll their texts and show the start.
    EXPECT_EQ(w->Inf_Scheda[0]->cursorPosition(), 0);
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c->isVisible()) {
            EXPECT_TRUE(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size()))) << c->objectName().toStdString();
        }

    // A short card after it: the window stays as designed.
    ClickLine(w->ElencoEsi, 1);
    EXPECT_EQ(w->size(), designed);
    EXPECT_EQ(static_cast<CardValue*>(w->InfSc[5])->ShownLines(), QStringList{"new mixer"});
}

TEST_F(CardWindows, EveryTextFitsItsControlInEveryLanguage)
{
    // The status texts the windows show, at their longest.
    auto statusTexts = [] {
        return QStringList{Txt(311) + "496)", Txt(312), Txt(313), Txt(314), Txt(315) + "496)", Txt(316),
                           Txt(317),          Txt(319), Txt(231), Txt(233), Txt(234),          Txt(695)};
    };
    QSize sizes[3];
    for (int language = 1; language <= 4; ++language) {
        S.LanguageIndex = language;
        auto check = [&](auto* w, int kind) {
            SCOPED_TRACE(std::string(w->WindowName()) + " in language " + std::to_string(language));
            if (language == 1)
                sizes[kind] = w->size();
            EXPECT_EQ(w->size(), sizes[kind]) << "one designed size in every language";
            for (QLabel* caption : w->LabScheda)
                EXPECT_TRUE(Fits(caption, caption->text())) << caption->text().toStdString();
            EXPECT_TRUE(Fits(w->Scheda, w->Scheda->title() + "  "));
            for (QWidget* c : w->template findChildren<QWidget*>())
                if (c->isVisible()) {
                    EXPECT_TRUE(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())))
                        << c->objectName().toStdString();
                }
            const char* action = kind == 2 ? "Memorizza" : kind == 1 ? "Salva" : "TastoProg";
            for (QPushButton* b : {w->Esci, w->template findChild<QPushButton*>(action)})
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
            if (QLabel* status = w->Segnalazione) {
                for (const QString& text : statusTexts()) {
                    const QRect need = status->fontMetrics().boundingRect(status->contentsRect(),
                                                                          Qt::TextWordWrap | Qt::AlignCenter, text);
                    EXPECT_LE(need.height(), status->contentsRect().height()) << text.toStdString();
                    EXPECT_LE(need.width(), status->contentsRect().width()) << text.toStdString();
                }
            }
            UnloadWindow(w);
            Settle();
        };
        check(open<Programma>(), 0);
        check(open<Infile>(), 1);
        check(open<Memorf>(), 2);
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
