/*
 * Covers the translation of Mac-style key equivalents to Linux shortcut text, and the builder that
 * fills a QMenu with items, separators, submenus and views. Most menu tests build into a menu held
 * by the fixture, then read its actions back or trigger them directly. A separate fixture drives a
 * real popup with posted keys, to check that an action wrapped by afterMenuCloses runs from the
 * main queue after the menu has been deleted. Queued actions run only when that queue is drained.
 */
#include <TolvanUI/MenuBuilder.h>

#include <TolvanUI/KeyEquivalent.h>

#include <Platform/ModifierBits.h>

#include <MainLoop.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace TolvanUI {
namespace {

using namespace Platform::ModifierBit;

// One row: a key string and a modifier mask go in, and the shortcut's text comes out. An empty
// expectedText means that no shortcut results.
struct KeyCase {
    const char* name;
    const char16_t* keyEquivalent;
    std::uint64_t modifiers;
    const char* expectedText;
};

// Command reads as Ctrl, Control as Super and Option as Alt. A capital letter brings its own
// Shift, so Q with Command alone gives Ctrl+Shift+Q. A string that is empty, longer than one
// character or an unknown function key yields no text, even when a modifier is set.
const KeyCase kKeyCases[] = {
    { "command_digit_is_ctrl", u"1", kCommand, "Ctrl+1" },
    { "settings_comma", u",", kCommand, "Ctrl+," },
    { "control_shift_is_super_shift", u"v", kControl | kShift, "Super+Shift+V" },
    { "capital_implies_shift", u"Q", kCommand, "Ctrl+Shift+Q" },
    { "option_is_alt", u"x", kOption, "Alt+X" },
    { "return_key", u"\r", kCommand, "Ctrl+Return" },
    { "delete_forward_function_key", u"\uF728", 0, "Del" },
    { "left_arrow_function_key", u"\uF702", kCommand, "Ctrl+Left" },
    { "f5_function_key", u"\uF708", 0, "F5" },
    { "empty_is_none", u"", kCommand, "" },
    { "two_characters_is_none", u"ab", kCommand, "" },
    { "unknown_function_key_is_none", u"\uF7FF", 0, "" },
};

class KeyEquivalentTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyEquivalentTest, ReadsWithLinuxKeyNames)
{
    const auto sequence = keySequence(QString::fromUtf16(GetParam().keyEquivalent), GetParam().modifiers);
    EXPECT_EQ(keySequenceText(sequence), QString::fromLatin1(GetParam().expectedText));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyEquivalentTest, testing::ValuesIn(kKeyCases),
    [](const auto& row) { return std::string(row.param.name); });

class MenuBuilderTest : public testing::Test {
protected:
    // The builder hands out a raw pointer to a new menu, and the fixture takes ownership of it.
    std::unique_ptr<QMenu> m_menu { MenuBuilder::builder().menu() };
};

TEST_F(MenuBuilderTest, AChainAppendsInOrderToOneMenu)
{
    const MenuBuilder first(*m_menu);
    // Adding to a const builder is allowed because each call returns a builder for the same menu;
    // the menu changes, not the builder.
    const MenuBuilder last = first.addingItem(QStringLiteral("One"), [] { }).addingSeparator().addingItem(QStringLiteral("Two"), [] { });
    EXPECT_EQ(last.menu(), first.menu());
    const auto items = m_menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(menuItemTitle(*items[0]), QStringLiteral("One"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(menuItemTitle(*items[2]), QStringLiteral("Two"));
}

TEST_F(MenuBuilderTest, AClosureRunsOncePerChoice)
{
    int runs = 0;
    // An empty action still makes an item, but choosing it does nothing, so the three triggers
    // below give two runs.
    MenuBuilder(*m_menu).addingItem(QStringLiteral("Run"), [&] { ++runs; }).addingItem(QStringLiteral("Nothing"), MenuAction {});
    m_menu->actions()[0]->trigger();
    m_menu->actions()[0]->trigger();
    m_menu->actions()[1]->trigger();
    EXPECT_EQ(runs, 2);
}

TEST_F(MenuBuilderTest, ReplacedDataDoesNothing)
{
    int runs = 0;
    MenuBuilder(*m_menu).addingItem(QStringLiteral("Run"), [&] { ++runs; });
    QAction* item = m_menu->actions()[0];
    // The item finds its closure through its data, so overwriting the data cuts the link and the
    // trigger is ignored.
    item->setData(QStringLiteral("not a closure"));
    item->trigger();
    EXPECT_EQ(runs, 0);
}

TEST_F(MenuBuilderTest, TheClosureGoesWithTheItem)
{
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    MenuBuilder(*m_menu).addingItem(QStringLiteral("Hold"), [token] { ++*token; });
    // From here the copy captured by the closure is the only owner of the int, so the weak pointer
    // expires exactly when the closure is destroyed.
    token.reset();
    EXPECT_FALSE(watch.expired());
    delete m_menu->actions()[0];
    EXPECT_TRUE(watch.expired());
}

TEST_F(MenuBuilderTest, ItemsCarryTheirOptions)
{
    MenuBuilder(*m_menu).addingItem(QStringLiteral("Settings…"), [] { },
        { .tag = 7, .keyEquivalent = QStringLiteral(","), .modifierMask = kCommand, .state = MenuItemState::On });
    const QAction& item = *m_menu->actions()[0];
    EXPECT_EQ(menuItemTitle(item), QStringLiteral("Settings…"));
    // The text holds the title, a tab and the shortcut's name, while menuItemTitle gives back only
    // the part before the tab.
    EXPECT_EQ(item.text(), QStringLiteral("Settings…\tCtrl+,"));
    EXPECT_EQ(item.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(menuItemTag(item), 7);
    EXPECT_TRUE(item.isChecked());
}

TEST_F(MenuBuilderTest, AMixedStateIsADashAndGoesBackToTheImage)
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    MenuBuilder(*m_menu).addingItem(QStringLiteral("Mixed"), [] { }, { .image = QIcon(red), .state = MenuItemState::Mixed });
    QAction& item = *m_menu->actions()[0];
    EXPECT_EQ(menuItemState(item), MenuItemState::Mixed);
    EXPECT_FALSE(item.isChecked());
    const QImage dash = item.icon().pixmap(16, 16).toImage();
    // The dash is a bar across the middle: the centre pixel is opaque, while row 2 above it is
    // transparent.
    EXPECT_EQ(dash.pixelColor(8, 8).alpha(), 255);
    EXPECT_EQ(dash.pixelColor(8, 2).alpha(), 0);
    // The dash takes the text colour of the palette in force when drawn.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    EXPECT_EQ(item.icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::white));
    // The palette belongs to the whole application, so it is put back before other tests draw with
    // it.
    QApplication::setPalette(before);
    setMenuItemState(item, MenuItemState::Off);
    // Row 2 was empty under the dash, so red there shows that the item's own image has returned.
    EXPECT_EQ(item.icon().pixmap(16, 16).toImage().pixelColor(8, 2), QColor(Qt::red));
}

TEST_F(MenuBuilderTest, ASubmenuHoldsWhatItsClosureAdded)
{
    // The closure runs before addingSubmenu returns, so the submenu can be examined at once.
    MenuBuilder(*m_menu).addingSubmenu(QStringLiteral("Help"), [](MenuBuilder submenu) {
        submenu.addingItem(QStringLiteral("Guide"), [] { }).addingItem(QStringLiteral("Contact"), [] { });
    });
    const QAction& parent = *m_menu->actions()[0];
    EXPECT_EQ(menuItemTitle(parent), QStringLiteral("Help"));
    EXPECT_TRUE(parent.shortcut().isEmpty());
    ASSERT_NE(parent.menu(), nullptr);
    EXPECT_EQ(parent.menu()->actions().size(), 2);
    // Being a child of the outer menu, the submenu is deleted along with it.
    EXPECT_EQ(parent.menu()->parent(), m_menu.get());
}

TEST_F(MenuBuilderTest, TheTargetFormInvokesItsMember)
{
    QAction target;
    target.setCheckable(true);
    // The member is invoked by name. A null target is accepted and its item does nothing; the one
    // toggle from the first item leaves the target checked.
    MenuBuilder(*m_menu).addingItem(QStringLiteral("Toggle"), &target, "toggle").addingItem(QStringLiteral("No target"), nullptr, "toggle");
    m_menu->actions()[0]->trigger();
    m_menu->actions()[1]->trigger();
    EXPECT_TRUE(target.isChecked());
}

TEST_F(MenuBuilderTest, AViewIsLaidOutBeforeTheMenuShows)
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new QLabel(QStringLiteral("A view in a menu")));
    MenuBuilder(*m_menu).addingView(view);
    // Adding the view already gives it its preferred size, although the menu is never shown here.
    EXPECT_EQ(view->size(), view->sizeHint());
    EXPECT_FALSE(view->size().isEmpty());
}

// A context menu that goes once it hides, with a submenu whose item opens a
// "modal window" (an event loop of its own), chosen with the keyboard from
// the event loop as a user would. Run under the address sanitizer, the
// modal loop inside the menu's handling of the choice frees the menus, which
// then write to themselves on the way back.
class ModalMenuActionTest : public testing::Test {
protected:
    struct Run {
        int count { 0 };
        bool menuGoneFirst { false };
    };

    static void postKey(QWidget& receiver, int key)
    {
        // Posting leaves delivery to the event loop and gives the events to Qt's queue, which
        // deletes them.
        QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    }

    // Shows the menu, opens Share with the keyboard and presses Return on its
    // item; true once the item's action has run.
    bool choose(MenuAction (*wrap)(MenuAction), Run& run)
    {
        auto* menu = new QMenu;
        // The deletion is deferred, so it happens when an event loop next handles it, not inside
        // the hide itself.
        QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        QPointer<QMenu> watched(menu);
        QMenu* share = nullptr;
        MenuBuilder(*menu).addingSubmenu(QStringLiteral("Share"), [&](MenuBuilder submenu) {
            share = submenu.menu();
            // The guard is captured by value because the closure may run after the menu is gone.
            // The run record is captured by reference and must outlive the choice.
            submenu.addingItem(QStringLiteral("Save to File..."), wrap([&run, watched] {
                run.menuGoneFirst = watched.isNull();
                QEventLoop modal;
                // The timer fires inside the nested loop, drains the main queue from there and
                // then ends the loop, so exec returns.
                QTimer::singleShot(0, &modal, [&modal] {
                    Platform::drainMainQueue();
                    modal.quit();
                });
                modal.exec();
                ++run.count;
            }));
        });
        menu->popup(QPoint(40, 40));
        // Each key is posted only once the popup meant to receive it is the active one.
        if (!Platform::runEventLoopUntil([&] { return QApplication::activePopupWidget() == menu; }))
            return false;
        menu->setActiveAction(menu->actions().front());
        // With Share as the active action, the Right key opens its submenu.
        postKey(*menu, Qt::Key_Right);
        if (!Platform::runEventLoopUntil([&] { return QApplication::activePopupWidget() == share; }))
            return false;
        postKey(*share, Qt::Key_Return);
        // Waits for both the action and the menu's deletion, in whichever order they come.
        return Platform::runEventLoopUntil([&] { return run.count > 0 && watched.isNull(); });
    }
};

TEST_F(ModalMenuActionTest, AnActionAfterTheMenuRunsOnceTheMenuHasGone)
{
    Run run;
    ASSERT_TRUE(choose(afterMenuCloses, run));
    // Draining once more would run a second queued copy of the action, if there were one, before
    // the count is checked.
    Platform::drainMainQueue();
    EXPECT_EQ(run.count, 1);
    EXPECT_TRUE(run.menuGoneFirst);
}

TEST_F(MenuBuilderTest, AnActionAfterTheMenuRunsOncePerChoiceFromTheEventLoop)
{
    int runs = 0;
    MenuBuilder(*m_menu).addingItem(QStringLiteral("Ask"), afterMenuCloses([&] { ++runs; }));
    m_menu->actions()[0]->trigger();
    m_menu->actions()[0]->trigger();
    // Triggering only queues the action, so both runs wait for the drain.
    EXPECT_EQ(runs, 0);
    Platform::drainMainQueue();
    EXPECT_EQ(runs, 2);
    // Wrapping an empty action gives an empty one, not a wrapper that would call nothing.
    EXPECT_FALSE(afterMenuCloses({}));
}

} // namespace
} // namespace TolvanUI
