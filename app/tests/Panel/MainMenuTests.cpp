/*
 * Checks the application's main menu first as plain data and then through real key presses on a
 * shown panel. The data test compares the whole tree, so titles, keys, order and nesting all
 * count. The panel tests show the split of the keys: undo, redo, close and minimize become
 * shortcuts of the window, while the other editing keys are left to the widget that has the focus.
 */
#include "PanelTestSupport.h"

#include <TolvanApp/Panel/MainMenu.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/SearchBar.h>
#include <TolvanApp/Panel/SearchField.h>
#include <TolvanApp/Panel/Toolbar.h>

#include <TolvanShortcut/ApplicationMainMenu.h>

#include <TolvanUI/MenuBuilder.h>

#include <QAction>
#include <QShortcut>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using TolvanShortcut::MainMenuItem;
using TolvanShortcut::ModifierFlags;

// The menu's command modifier turns into Ctrl in the panel's shortcuts: Close, with "w" and this
// flag, is found there as Ctrl+W.
constexpr std::uint64_t kCommand = ModifierFlags::kCommand;

MainMenuItem item(const char* title, const char* key, std::uint64_t modifiers)
{
    return { QString::fromLatin1(title), QString::fromLatin1(key), ModifierFlags { modifiers }, {} };
}

MainMenuItem submenu(const char* title, std::vector<MainMenuItem> items)
{
    return { QString::fromLatin1(title), QString(), ModifierFlags {}, std::move(items) };
}

TEST(MainMenuTest, IsBuiltOnceWithTheWindowAndEditingCommands)
{
    EXPECT_EQ(&mainMenu(), &mainMenu());
    const std::vector<MainMenuItem> expected {
        submenu("Tolvan", { item("About Tolvan", "", 0) }),
        submenu("File", { item("Close", "w", kCommand) }),
        submenu("Edit",
            { item("Undo", "z", kCommand), item("Redo", "z", ModifierFlags::kShift | kCommand), item("Cut", "x", kCommand),
                item("Copy", "c", kCommand), item("Paste", "v", kCommand), item("Select All", "a", kCommand) }),
        submenu("Window", { item("Minimize", "m", kCommand) }),
    };
    EXPECT_EQ(mainMenuItems(mainMenu()), expected);
    installApplicationMainMenu();
    EXPECT_EQ(TolvanShortcut::applicationMainMenu(), expected) << "the validator sees the menu's keys";
    // The installed menu is reached through a free function and would outlast this test, so it is
    // taken out again for the tests that follow.
    TolvanShortcut::setApplicationMainMenu(nullptr);
}

class MainMenuPanelTest : public PanelTesting::ShownPanelTest { };

TEST_F(MainMenuPanelTest, UndoAndRedoActOnTheStoresUndoManagerWhileThePanelHasTheKeyboard)
{
    withPanel([&] {
        int value = 0;
        // The group is opened and closed by hand, so it is complete before the first key press and
        // does not depend on a turn of the event loop.
        undoManager->setGroupsByEvent(false);
        undoManager->beginUndoGrouping();
        value = 1;
        undoManager->registerUndo([&] {
            value = 0;
            // Registered while the undo runs, so it becomes the redo step. The value goes from 1
            // to 0 on Ctrl+Z and back to 1 on Ctrl+Shift+Z.
            undoManager->registerUndo([&] { value = 1; });
        });
        undoManager->endUndoGrouping();
        QTest::keyClick(&controller->window(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(value, 0);
        QTest::keyClick(&controller->window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(value, 1);
    });
}

// The focused widget answers the editing keys (the item list copies its
// cards on Ctrl+C): only the window commands become the panel's shortcuts.
TEST_F(MainMenuPanelTest, OnlyTheWindowCommandsBecomeShortcutsOfThePanel)
{
    withPanel([&] {
        QStringList sequences;
        // Direct children only: a shortcut that belongs to a widget inside the panel must not
        // count as one of the window's.
        for (const QShortcut* shortcut : controller->window().findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
            sequences << shortcut->key().toString(QKeySequence::PortableText);
        sequences.sort();
        EXPECT_EQ(sequences, QStringList({ "Ctrl+M", "Ctrl+Shift+Z", "Ctrl+W", "Ctrl+Z" }));
    });
}

TEST_F(MainMenuPanelTest, EditingCommandsReachTheFocusedField)
{
    withPanel([&] {
        QTest::keyClick(&controller->window(), Qt::Key_F, Qt::ControlModifier);
        QLineEdit& text = controller->mainView().toolbar().searchBar().searchField().textField();
        QTest::keyClicks(&text, QStringLiteral("cat"));
        // Ctrl+A has to arrive at the field as Select All; if the panel had a shortcut for it, the
        // window would take the key and nothing would be selected.
        QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(text.selectedText(), QStringLiteral("cat"));
        EXPECT_TRUE(controller->isVisible.value());
    });
}

} // namespace
} // namespace Tolvan
