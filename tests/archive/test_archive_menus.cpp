// The main window's archive maintenance items: the window each opens, its
// caption, ArchiveKind, and the light-ECU refusal.
#include "app/Tavo.h"
#include "archive/CancFile.h"
#include "archive/Ripri.h"
#include "archive/RipriP.h"
#include "archive/Salvat.h"
#include "archive/SalvatP.h"
#include "core/Archives.h"
#include "core/Dialog.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/Windows.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedEcu, SharedArchive);

namespace {

// One archive menu entry: a lambda that picks its action from the main window, the object name
// FindDialog looks up, the ArchiveKind the entry must set, and the window title it must show.
struct Item {
    std::function<QAction*(Tavo&)> action;
    const char* window;
    int kind; // ArchiveKind set, 0: not touched
    const char* caption;
};

} // namespace

// Each of the twelve entries is triggered in turn, and a queued callback inspects the dialog it
// opened and closes it with Esci.
TEST(ArchiveMenus, EachItemOpensItsWindowCaptioned)
{
    TestEnv env;
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
    Tavo main;
    main.ApplyMainCaptions();
    const Item items[] = {
        {[](Tavo& w) { return w.MenuEEPROM[2]; }, "CancFile", 0, "EEPROM - Clear EEPROM file"},
        {[](Tavo& w) { return w.MenuDati[2]; }, "CancFileD", 0, "Acquisition - Clear acquisition file"},
        {[](Tavo& w) { return w.MenuSEE[0]; }, "Salvat", 1, "Utilities - Save EEPROM"},
        {[](Tavo& w) { return w.MenuSD[0]; }, "Salvat", 2, "Utilities - Save ACQUISITIONS"},
        {[](Tavo& w) { return w.MenuUtil[4]; }, "Salvat", 3, "Utilities - Save records totally"},
        {[](Tavo& w) { return w.MenuREE[0]; }, "Ripri", 1, "Utilities - Reset EEPROM"},
        {[](Tavo& w) { return w.MenuRD[0]; }, "Ripri", 2, "Utilities - Reset ACQUISITIONS"},
        {[](Tavo& w) { return w.MenuUtil[5]; }, "Ripri", 3, "Utilities - Reset records totally"},
        {[](Tavo& w) { return w.MenuSEE[1]; }, "SalvatP", 1, "Utilities - Save EEPROM"},
        {[](Tavo& w) { return w.MenuSD[1]; }, "SalvatP", 2, "Utilities - Save ACQUISITIONS"},
        {[](Tavo& w) { return w.MenuREE[1]; }, "RipriP", 1, "Utilities - Reset EEPROM"},
        {[](Tavo& w) { return w.MenuRD[1]; }, "RipriP", 2, "Utilities - Reset ACQUISITIONS"},
    };
    for (const Item& item : items) {
        // Reset to 0 so that a kind left over from the previous entry cannot satisfy the check for
        // this one.
        S.ArchiveKind = 0;
        QString caption;
        bool modal = false;
        // Queued before trigger(): it runs while the dialog is up, reads its title and whether it
        // is modal and visible, then clicks Esci so that trigger() can return.
        Later([&] {
            TavoDialog* w = FindDialog(item.window);
            // If no dialog is found, caption stays empty and modal stays false, so the
            // expectations below fail and name the window.
            if (!w)
                return;
            caption = w->windowTitle();
            modal = w->isModal() && w->isVisible();
            w->findChild<QPushButton*>("Esci")->click();
        });
        item.action(main)->trigger();
        EXPECT_EQ(caption, item.caption) << item.window;
        EXPECT_TRUE(modal) << item.window;
        // Entries with kind 0 (the clear-file windows) leave ArchiveKind unchecked.
        if (item.kind) {
            EXPECT_EQ(S.ArchiveKind, item.kind) << item.caption;
        }
        // Lets the closing finish before checking that the dialog is gone and the archive database
        // is closed.
        Settle();
        EXPECT_EQ(FindDialog(item.window), nullptr) << item.window;
        EXPECT_FALSE(S.ArchiveDb.IsOpen());
    }
    // The schematics items stay disabled: those windows have no opener here.
    EXPECT_FALSE(main.MenuUtil[7]->isEnabled());
    EXPECT_FALSE(main.MenuUtil[9]->isEnabled());
}

TEST(ArchiveMenus, ALightEcuIsRefusedAndArchiveKindKept)
{
    TestEnv env;
    Tavo main;
    main.ApplyMainCaptions();
    QStringList boxes;
    SetMessageAnswerer([&boxes](const QString& text, int flags, const QString&) {
        boxes << QString("%1/%2").arg(text).arg(flags);
        return AnswerOk;
    });
    // With S.EcuFamily at 1, every entry must refuse. ArchiveKind is set to 2 beforehand so the
    // test can show that no entry changed it.
    S.EcuFamily = 1;
    S.ArchiveKind = 2;
    for (QAction* a : {main.MenuEEPROM[2], main.MenuDati[2], main.MenuSEE[0], main.MenuSD[0], main.MenuUtil[4],
                       main.MenuREE[0], main.MenuRD[0], main.MenuUtil[5], main.MenuSEE[1], main.MenuSD[1],
                       main.MenuREE[1], main.MenuRD[1]})
        a->trigger();
    // Twelve identical boxes, one per triggered action, each recorded as text/flags.
    EXPECT_EQ(boxes, QStringList(12, "TAVO LIGHT ECU: PC interface not available!/64"));
    EXPECT_EQ(S.ArchiveKind, 2);
    EXPECT_TRUE(OpenWindows().size() == 1u) << "only the main window";

    // In edition ZED the light ECU is served.
    S.EditionZed = true;
    // Closes the Salvat window if one opens. Otherwise nothing is queued to close anything.
    Later([] {
        if (auto* w = FindWindow<Salvat>())
            w->Esci->click();
    });
    main.MenuSEE[0]->trigger();
    // Becoming 1 shows that the Save EEPROM entry went through and set its kind in edition ZED.
    EXPECT_EQ(S.ArchiveKind, 1);
}

} // namespace TAVO_TEST_FILE
} // namespace
