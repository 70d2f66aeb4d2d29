/*
 * Checks the panel's toolbar in a shown window: making and renaming pinboards, how the search bar,
 * tabs and buttons share the width, where the menu opens, and which icon a symbol name gives. A
 * test acts on a widget or a view model and then runs what the change left pending before it
 * looks: drainMainQueue for queued work, posted LayoutRequest events for new sizes,
 * timebase.runUntilIdle for slides, and the scheduler for delays. Resting positions are compared
 * with what the toolbar's own frames() works out, so few pixel values are fixed here. The icon
 * cases need no panel.
 */
#include "PanelTestSupport.h"

#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/SearchBar.h>
#include <TolvanApp/Panel/SearchField.h>
#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/Tabs/TabBar.h>
#include <TolvanApp/Tabs/TabBarCell.h>
#include <TolvanApp/Tabs/TabBarCellLabel.h>
#include <TolvanApp/Panel/Toolbar.h>
#include <TolvanApp/Panel/ToolbarButton.h>

#include <TolvanCore/Pinboard.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

class ToolbarTest : public PanelTesting::ShownPanelTest {
protected:
    Toolbar& toolbar() { return controller->mainView().toolbar(); }
    TabBarViewModel& tabs() { return model().toolbarViewModel().tabBarViewModel(); }
};

TEST_F(ToolbarTest, CtrlShiftNAndThePlusButtonEachCreateAPinboardAndTheTipNamesTheKeys)
{
    withPanel([&] {
        // Counted against the start, so the test does not depend on how many lists the store
        // begins with.
        const auto before = tabs().lists()->numberOfElements();
        QTest::keyClick(&controller->window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        // Runs the work the key press queued, so that the count is taken after it.
        Platform::drainMainQueue();
        EXPECT_EQ(tabs().lists()->numberOfElements(), before + 1);
        QTest::mouseClick(&toolbar().createPinboardButton().innerButton(), Qt::LeftButton);
        Platform::drainMainQueue();
        EXPECT_EQ(tabs().lists()->numberOfElements(), before + 2);
        EXPECT_EQ(tabs().selectedList.value(), &history()) << "the selection stays";
        EXPECT_EQ(toolbar().createPinboardButton().innerButton().toolTip(), QStringLiteral("Create Pinboard (Ctrl+Shift+N)"));
        EXPECT_EQ(toolbar().searchBar().searchButton().innerButton().toolTip(), QStringLiteral("Search (Ctrl+F)"));
        EXPECT_EQ(toolbar().menuButton().innerButton().toolTip(), QString());
    });
}

TEST_F(ToolbarTest, AnActiveSearchCentresTheBarAtAQuarterCollapsesTheTabsAndHidesPlus)
{
    withPanel([&] {
        const Toolbar::Frames inactive = toolbar().frames(false);
        EXPECT_EQ(inactive.searchBar.left(), Toolbar::kMargin);
        // QRect::right() is the last column inside the rectangle, left + width - 1, so the edge
        // itself is one further: left 0 and width 10 give right() 9 and an edge at 10.
        EXPECT_EQ(inactive.menuButton.right() + 1, toolbar().width() - Toolbar::kMargin);
        EXPECT_EQ(inactive.createPinboardButton.left(), inactive.tabBar.right() + 1 + Toolbar::kSpacing);

        // No Ctrl+F is sent: a query set in the view model is enough to open the search.
        setQuery(QStringLiteral("x"));
        timebase.runUntilIdle();
        EXPECT_TRUE(toolbar().isSearchActive());
        const QRect bar = toolbar().searchBar().geometry();
        // Integer division drops the remainder: a toolbar 1001 wide gives a bar of 250.
        EXPECT_EQ(bar.width(), toolbar().width() / 4);
        // One pixel of slack covers rounding. In a toolbar 1001 wide the centre is 500, while a
        // bar of 250 placed at 375 spans 375 to 624 and has its centre at 499.
        EXPECT_LE(std::abs(bar.center().x() - toolbar().rect().center().x()), 1);
        EXPECT_TRUE(toolbar().tabBar().isCollapsed());
        EXPECT_TRUE(toolbar().createPinboardButton().isHidden());

        // Another tab dismisses the search: the query goes and the bar shrinks.
        TolvanCore::Pinboard* pinboard = tabs().createPinboard(QStringLiteral("Work"), Qt::blue);
        Platform::drainMainQueue();
        tabs().select(*pinboard);
        timebase.runUntilIdle();
        EXPECT_FALSE(toolbar().isSearchActive());
        EXPECT_EQ(query(), QString());
        // frames(false) is asked again instead of reusing `inactive`, which was taken before the
        // "Work" tab existed.
        EXPECT_EQ(toolbar().searchBar().geometry(), toolbar().frames(false).searchBar);
        EXPECT_FALSE(toolbar().tabBar().isCollapsed());
        EXPECT_FALSE(toolbar().createPinboardButton().isHidden());
    });
}

TEST_F(ToolbarTest, TheTabsTakeTheRoomOfEachNewPinboardAndPlusMovesOn)
{
    withPanel([&] {
        for (const QString& name : { QStringLiteral("Work"), QStringLiteral("A pinboard with a long name") }) {
            // Taken anew in each round, so the second pinboard must widen the strip beyond what
            // the first one did.
            const int before = toolbar().tabBar().width();
            tabs().createPinboard(name, Qt::blue);
            Platform::drainMainQueue();
            // With a null receiver this delivers the pending layout requests of all objects at
            // once, without waiting for the event loop. It comes before runUntilIdle so that a
            // slide started by the new layout is also run to its end.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            timebase.runUntilIdle();
            const Toolbar::Frames placed = toolbar().frames(false);
            EXPECT_GT(toolbar().tabBar().width(), before) << qPrintable(name);
            EXPECT_EQ(toolbar().tabBar().geometry(), placed.tabBar) << qPrintable(name);
            EXPECT_EQ(toolbar().createPinboardButton().geometry(), placed.createPinboardButton) << qPrintable(name);
        }
    });
}

// `title` is the pinboard's name once `key` has ended the rename, starting from "Work" with "Home"
// typed over it.
struct RenameEndCase {
    const char* name;
    Qt::Key key;
    const char* title;
};

class ToolbarRenameEndTest : public ToolbarTest, public testing::WithParamInterface<RenameEndCase> { };

// However a rename ends, the arrows and Return work on the cards again.
TEST_P(ToolbarRenameEndTest, EndingARenameHandsTheKeyboardBackToTheItemList)
{
    withPanel([&] {
        TolvanCore::Pinboard* pinboard = tabs().createPinboard(QStringLiteral("Work"), Qt::blue);
        Platform::drainMainQueue();
        const auto index = tabs().firstIndexOf(pinboard);
        // The index is empty if the pinboard is not among the lists; the assertion stops the body
        // before the dereference below.
        ASSERT_TRUE(index);
        // A list's position in the view model is also its tab's position in the strip.
        TabBarCellLabel& label = toolbar().tabBar().tabAt(static_cast<int>(*index))->label();
        label.beginEditing();
        ASSERT_TRUE(label.textField().hasFocus());
        // The keys follow at once and the expected title is "Home", not "WorkHome", so a rename
        // has to start with the old name ready to be typed over.
        QTest::keyClicks(&label.textField(), QStringLiteral("Home"));
        QTest::keyClick(&label.textField(), GetParam().key);
        EXPECT_FALSE(label.isEditable());
        EXPECT_TRUE(controller->mainView().collectionView().hasFocus());
        EXPECT_EQ(pinboard->name(), QString::fromLatin1(GetParam().title));
    });
}

// Return and Tab keep what was typed; Escape drops it and leaves the old name.
const RenameEndCase kRenameEndCases[] = {
    { "Return", Qt::Key_Return, "Home" },
    { "Tab", Qt::Key_Tab, "Home" },
    { "Escape", Qt::Key_Escape, "Work" },
};

INSTANTIATE_TEST_SUITE_P(Keys, ToolbarRenameEndTest, testing::ValuesIn(kRenameEndCases),
    [](const testing::TestParamInfo<RenameEndCase>& row) { return std::string(row.param.name); });

// How many points of a tab's name the field has scrolled out of sight at
// its left, as it was last drawn: a line edit too narrow for its text
// scrolls it to keep the cursor in view, cutting off the first letter.
int scrolledAway(QLineEdit& field)
{
    // The scroll is worked out as the field is drawn.
    field.grab();
    // A reference field with the same text, font, margins, height and cursor position, but wide
    // enough that a tab's name does not scroll in it. It has no frame, so the field under test
    // must have none either, or the frame would be counted as scroll.
    QLineEdit unscrolled(field.text());
    unscrolled.setFont(field.font());
    unscrolled.setFrame(false);
    unscrolled.setTextMargins(field.textMargins());
    unscrolled.resize(2000, field.height());
    unscrolled.setCursorPosition(field.cursorPosition());
    const auto cursorLeft = [](const QLineEdit& edit) {
        return edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
    };
    // Scrolling moves the cursor left by the same amount as the text: a cursor at 80 in the wide
    // field and at 68 in the narrow one means 12 are out of sight. Zero means the start of the
    // name is visible.
    return cursorLeft(unscrolled) - cursorLeft(field);
}

// A pinboard made with Ctrl+Shift+N and named from the keyboard: while the
// name is typed and once Return ends it, every tab shows its name whole.
TEST_F(ToolbarTest, EveryTabNameStaysWholeWhileANewPinboardIsNamedAndAfter)
{
    withPanel([&] {
        TabBar& strip = toolbar().tabBar();
        // Brings layout and slides to rest before measuring, so it can be called straight after a
        // change. `when` tells the two calls apart in a failure message.
        const auto namesAreWhole = [&](const char* when) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            timebase.runUntilIdle();
            // The toolbar has room: the strip takes it rather than squeezing
            // the tabs.
            EXPECT_EQ(strip.width(), strip.sizeHint().width()) << when;
            for (int index = 0; index < strip.tabCount(); ++index) {
                QLineEdit& field = strip.tabAt(index)->label().textField();
                EXPECT_EQ(scrolledAway(field), 0) << when << ": " << qPrintable(field.text());
                // No scroll is not enough: with the cursor near the start, a narrow field would
                // show the first letter and still cut off the end. So the field must also be at
                // least as wide as its text.
                EXPECT_GE(field.width(), QFontMetrics(field.font()).horizontalAdvance(field.text()))
                    << when << ": " << qPrintable(field.text());
            }
        };
        QTest::keyClick(&controller->window(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        // The new tab's rename starts a fifth of a second later.
        scheduler.advance(Platform::Duration(0.2));
        // The slides run on their own clock, so advancing the scheduler does not move them.
        timebase.runUntilIdle();
        // One tab was there before, so the new one is at index 1; the assertion guards the
        // tabAt(1) calls that follow.
        ASSERT_EQ(strip.tabCount(), 2);
        QLineEdit& name = strip.tabAt(1)->label().textField();
        ASSERT_TRUE(name.hasFocus());

        QTest::keyClicks(&name, QStringLiteral("Work notes"));
        // Measured before Return as well, since the strip has to grow with the typing and not only
        // once the name is stored.
        namesAreWhole("typed");
        QTest::keyClick(&name, Qt::Key_Return);
        Platform::drainMainQueue();
        ASSERT_EQ(strip.tabAt(1)->title(), QStringLiteral("Work notes"));
        namesAreWhole("named");
    });
}

TEST_F(ToolbarTest, ACopyWhileHiddenWithASearchDismissesItAndShowsTheHistory)
{
    withPanel([&] {
        TolvanCore::Pinboard* pinboard = tabs().createPinboard(QStringLiteral("Work"), Qt::blue);
        Platform::drainMainQueue();
        tabs().select(*pinboard);
        setQuery(QStringLiteral("abc"));
        // The search model for "abc" is made only once the debounce has run out, and answer()
        // fails for a term that has no search yet.
        settle();
        searches.answer(QStringLiteral("abc"));
        controller->close();
        // Only the notification is posted, with no real copy behind it: the notification alone has
        // to reset the panel.
        Platform::NotificationCenter::defaultCenter().post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
        EXPECT_FALSE(toolbar().isSearchActive());
        EXPECT_EQ(query(), QString());
        // The query is empty at once, but the collection on show follows only after another
        // debounce. "Work" was the selected list, so finding the history shows that the selection
        // was reset too, not just the search.
        settle();
        EXPECT_EQ(currentKind(), TolvanCore::ItemCollectionContext::Kind::history);
    });
}

TEST_F(ToolbarTest, TheMenuOpensBelowItsButtonAndNeverPastItsRightEdge)
{
    withPanel([&] {
        const ToolbarButton& button = toolbar().menuButton();
        // In the button's own coordinates the menu starts at its left edge, 10 below its bottom: a
        // button 28 high gives y = 38, which is then mapped to the screen.
        EXPECT_EQ(toolbar().menuPosition(), button.mapToGlobal(QPoint(0, button.height() + 10)));
        // The screen is passed in, so the expected values do not depend on the size of the real
        // one.
        const QRect screen(0, 0, 1920, 1080);
        const QRect confinement = toolbar().menuConfinement(screen);
        EXPECT_EQ(confinement.topLeft(), screen.topLeft());
        EXPECT_EQ(confinement.height(), screen.height());
        // The area is the screen cut off at the button's right edge. If that edge is at x = 900,
        // the area covers columns 0 to 899.
        EXPECT_EQ(confinement.right() + 1, button.mapToGlobal(QPoint(button.width(), 0)).x());
    });
}

TEST_F(ToolbarTest, TheMenuButtonPopsAFreshApplicationMenuInsideItsConfinement)
{
    int made = 0;
    // withPanel builds its controller from the unchanged options(), so this test goes through the
    // same steps itself with its own menu factory.
    compositor = false;
    withStore([&] {
        auto opts = options();
        opts.model.makeApplicationMenu = [&made] {
            ++made;
            auto menu = std::make_unique<QMenu>();
            menu->addAction(QStringLiteral("A rather long item so the menu is wide enough to matter"));
            return menu;
        };
        controller = std::make_unique<MainWindowController>(std::move(opts));
        controller->showWindow();
        QTest::mouseClick(&toolbar().menuButton().innerButton(), Qt::LeftButton);
        // Asserted because the next line dereferences the menu.
        ASSERT_NE(toolbar().openMenu(), nullptr);
        const QRect shown = toolbar().openMenu()->geometry();
        EXPECT_LE(shown.right(), toolbar().menuButton().mapToGlobal(QPoint(toolbar().menuButton().width(), 0)).x());
        // Closed first, so that the second click opens a menu instead of meeting one that is
        // already open.
        toolbar().closeMenu();
        QTest::mouseClick(&toolbar().menuButton().innerButton(), Qt::LeftButton);
        EXPECT_EQ(made, 2) << "built anew each time";
        toolbar().closeMenu();
        controller.reset();
    });
}

struct IconCase {
    const char* name;
    const char* symbol;
    const char* drawn;
};

const IconCase kIconCases[] = {
    { "known_symbol", "plus", "plus" },
    { "unknown_symbol_is_the_question_mark", "no.such.symbol", "questionmark.app" },
};

// Icons are looked up by name alone, so these cases do without the store and the panel.
class ToolbarIconTest : public testing::TestWithParam<IconCase> { };

TEST_P(ToolbarIconTest, DrawsTheSymbolOrTheQuestionMark)
{
    // name() tells which symbol is really drawn, so an unknown one shows up as the fallback's name
    // and not as the name asked for.
    EXPECT_EQ(ToolbarButton::Icon(QString::fromLatin1(GetParam().symbol)).name(), QString::fromLatin1(GetParam().drawn));
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolbarIconTest, testing::ValuesIn(kIconCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
