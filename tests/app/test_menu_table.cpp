// The command table the menus and the toolbar are built from: a row a
// maintainer adds in the wrong place shows here, not as an item that lands
// on the menu bar or a button that opens nothing.
#include "app/MenuCommands.h"

#include <QSet>
#include <QString>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

TEST(MenuTable, EveryRowHasItsPlace)
{
    const std::span<const MainCommand> commands = MainCommands();
    QSet<int> places;
    QSet<QString> keys;
    for (size_t row = 0; row < commands.size(); ++row) {
        const MainCommand& c = commands[row];
        SCOPED_TRACE(row);
        // Its menu is the menu bar or held by a row before it.
        bool held = c.menu == &Tavo::MainMenu;
        for (size_t p = 0; p < row; ++p)
            held = held || commands[p].sub == c.menu;
        EXPECT_TRUE(held);
        // A separator is nothing more.
        if (c.text == 0) {
            EXPECT_TRUE(!c.sub && !c.key && c.act == CommandAct::Nothing && c.checks == NoCheck);
        }
        // A button has one place and a key of its own, and does something.
        EXPECT_EQ(c.key != nullptr, c.button != 0);
        if (c.key) {
            EXPECT_FALSE(places.contains(c.button)) << c.button;
            EXPECT_FALSE(keys.contains(QString(c.key).toUpper())) << c.key;
            places.insert(c.button);
            keys.insert(QString(c.key).toUpper());
            EXPECT_TRUE(c.sub || c.act != CommandAct::Nothing) << c.key;
        }
        // An item that holds a submenu only opens it.
        if (c.sub) {
            EXPECT_EQ(c.act, CommandAct::Nothing);
        }
    }
    EXPECT_EQ(ToolbarLength(), 23);
}

} // namespace TAVO_TEST_FILE
} // namespace
