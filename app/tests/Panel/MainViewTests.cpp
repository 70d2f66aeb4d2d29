/*
 * Drives the panel's main view with key presses and queries and checks which model the item list
 * shows. A query travels from the list or the search field to a debounced search, and its model
 * replaces the current one when the first results come. The tests play the search side themselves:
 * settle lets the debounce pass, searches.terms tells which searches began, and searches.answer
 * delivers results in an order the test picks. The last tests send shortcuts with native key codes
 * and read the shared log to see what the panel did in response.
 */
#include "PanelTestSupport.h"

#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/Cards/ItemCellTitleLabel.h>
#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/SearchBar.h>
#include <TolvanApp/Panel/SearchField.h>
#include <TolvanApp/Panel/Toolbar.h>

#include <TolvanShortcut/DIRegistrations.h>
#include <TolvanShortcut/Shortcut.h>

#include <FakeHotKeyCenter.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gmock/gmock.h>

namespace Tolvan {
namespace {

using Kind = TolvanCore::ItemCollectionContext::Kind;

// The accessors and setQuery are public because the case tables below hold lambdas that work on
// the fixture from outside the class.
class MainViewTest : public PanelTesting::ShownPanelTest {
public:
    using ShownPanelTest::setQuery;
    ItemCollectionView& itemList() { return controller->mainView().collectionView(); }
    SearchBar& searchBar() { return controller->mainView().toolbar().searchBar(); }
    QLineEdit& searchText() { return searchBar().searchField().textField(); }
};

TEST_F(MainViewTest, TypingIntoTheListStartsASearchShownOnceItsResultsCome)
{
    withPanel([&] {
        const auto listModel = current();
        QTest::keyClick(&itemList(), Qt::Key_A, Qt::NoModifier);
        EXPECT_EQ(query(), QStringLiteral("a"));
        EXPECT_TRUE(searchBar().isActive());
        EXPECT_EQ(searchText().text(), QStringLiteral("a"));
        EXPECT_TRUE(searchText().hasFocus());
        // The cursor stands behind the first letter, so the next key is appended and gives "ab".
        // At position 0 it would give "ba".
        EXPECT_EQ(searchText().cursorPosition(), 1);
        // Further typing goes into the field.
        QTest::keyClick(&searchText(), Qt::Key_B, Qt::NoModifier);
        EXPECT_EQ(query(), QStringLiteral("ab"));
        EXPECT_TRUE(searches.terms.empty()) << "debounced";
        settle();
        // One search for two keys: the "a" typed first never becomes a search of its own, because
        // the second key came before the debounce had passed.
        EXPECT_EQ(searches.terms, std::vector<QString>({ QStringLiteral("ab") }));
        EXPECT_EQ(current(), listModel) << "not before its first results";
        searches.answer(QStringLiteral("ab"));
        EXPECT_EQ(current(), searches.model(QStringLiteral("ab")));
        EXPECT_EQ(itemList().viewModel(), current());
    });
}

struct NoSearchCase {
    const char* name;
    // Takes the fixture as an argument because the table is built before any test object exists.
    std::function<void(MainViewTest&)> act;
};

class NoSearchTest
    : public MainViewTest
    , public testing::WithParamInterface<NoSearchCase> { };

TEST_P(NoSearchTest, ShowsTheSelectedList)
{
    withPanel([&] {
        const auto listModel = current();
        GetParam().act(*this);
        // Gives a search that was wrongly queued the time to begin. Without this wait the list of
        // terms would be empty in any case.
        settle();
        EXPECT_TRUE(searches.terms.empty());
        EXPECT_EQ(current(), listModel);
        EXPECT_EQ(currentKind(), Kind::history);
    });
}

// Neither spaces nor the keys that move the focus may count as a query. The first and third cases
// go through the list's key handling, the second sets the query directly.
const NoSearchCase kNoSearchCases[] = {
    { "a_single_space", [](MainViewTest& test) { QTest::keyClick(&test.itemList(), Qt::Key_Space, Qt::NoModifier); } },
    { "only_spaces", [](MainViewTest& test) { test.setQuery(QStringLiteral("   ")); } },
    { "tab_moves_the_focus", [](MainViewTest& test) { QTest::keyClick(&test.itemList(), Qt::Key_Tab, Qt::NoModifier); } },
    { "shift_tab_moves_the_focus",
        [](MainViewTest& test) { QTest::keyClick(&test.itemList(), Qt::Key_Backtab, Qt::ShiftModifier); } },
};

INSTANTIATE_TEST_SUITE_P(Cases, NoSearchTest, testing::ValuesIn(kNoSearchCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainViewTest, EscapeClearsAShownSearchAndOtherwiseClosesThePanel)
{
    withPanel([&] {
        setQuery(QStringLiteral("abc"));
        settle();
        searches.answer(QStringLiteral("abc"));
        // Escape is sent to the list here, not to the search field, so this covers the list's own
        // handling of the key while a search is shown.
        itemList().setFocus();
        QTest::keyClick(&itemList(), Qt::Key_Escape, Qt::NoModifier);
        EXPECT_EQ(query(), QString());
        EXPECT_TRUE(controller->isVisible.value());
        // The query is empty at once, but the history's model is back only after the debounce.
        settle();
        EXPECT_EQ(currentKind(), Kind::history);
        itemList().setFocus();
        QTest::keyClick(&itemList(), Qt::Key_Escape, Qt::NoModifier);
        EXPECT_FALSE(controller->isVisible.value());
    });
}

TEST_F(MainViewTest, SelectingTheSameTabBindsANewModel)
{
    withPanel([&] {
        const auto before = current();
        auto& tabs = model().toolbarViewModel().tabBarViewModel();
        tabs.select(*tabs.selectedList.value());
        EXPECT_NE(current(), before);
        EXPECT_EQ(itemList().viewModel(), current());
    });
}

struct StaleCase {
    const char* name;
    // The order in which the two running searches get their results. The query "ab" is always the
    // older one and "abc" the newer.
    std::vector<const char*> answers;
};

const StaleCase kStaleCases[] = {
    { "earlier_answers_after_the_later", { "abc", "ab" } },
    { "earlier_answers_before_the_later_starts_showing", { "ab", "abc" } },
};

class StaleResultsTest
    : public MainViewTest
    , public testing::WithParamInterface<StaleCase> { };

TEST_P(StaleResultsTest, OnlyTheNewestQueryReachesTheScreen)
{
    withPanel([&] {
        setQuery(QStringLiteral("ab"));
        settle();
        setQuery(QStringLiteral("abc"));
        settle();
        // Both searches must have begun before either is answered, otherwise there would be no
        // late result to ignore.
        ASSERT_EQ(searches.terms, std::vector<QString>({ QStringLiteral("ab"), QStringLiteral("abc") }));
        for (const char* term : GetParam().answers)
            searches.answer(QString::fromLatin1(term));
        EXPECT_EQ(current(), searches.model(QStringLiteral("abc")));
        // Holds for both orders: whether "ab" answers first or last, its model is gone at the end
        // and "abc" is on the screen.
        EXPECT_EQ(searches.model(QStringLiteral("ab")), nullptr) << "the older search is let go";
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleResultsTest, testing::ValuesIn(kStaleCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainViewTest, ARepeatedQueryAfterTrimmingMakesNoNewSearchButAnEarlierOneDoes)
{
    withPanel([&] {
        // Four queries make three searches. " ab " trims to the "ab" before it and is skipped; the
        // last "ab" is compared with "abc", the query just before it, and so is searched again
        // although it was searched once already.
        setQuery(QStringLiteral("ab"));
        settle();
        setQuery(QStringLiteral(" ab "));
        settle();
        setQuery(QStringLiteral("abc"));
        settle();
        setQuery(QStringLiteral("ab"));
        settle();
        EXPECT_EQ(searches.terms,
            std::vector<QString>({ QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("ab") }));
    });
}

// Ctrl+1 while the search field has the keyboard pastes the list's first item.
TEST_F(MainViewTest, QuickZorirWorksFromTheSearchField)
{
    withPanel([&] {
        auto center = std::make_shared<Platform::FakeHotKeyCenter>();
        constexpr std::uint32_t kDigitOneOnX11 = 10;
        // Lets the fake center translate the native code 10 into the key code that the shortcut
        // for "1" uses. The event below carries the same native code, and the two must agree for
        // the shortcut to match.
        center->setKeyCode(kDigitOneOnX11, TolvanShortcut::Shortcut::Key("1").keyCode);
        TolvanDI::DI::mock(TolvanShortcut::hotKeyCenter,
            [center]() -> std::shared_ptr<Platform::HotKeyCenter> { return center; });
        text(QStringLiteral("first"))->addToList(history());
        // The item must be stored and the queued updates run before the key press, so that the
        // list has a first item to paste.
        ASSERT_TRUE(view().save().hasValue());
        Platform::drainMainQueue();

        QTest::keyClick(&controller->window(), Qt::Key_F, Qt::ControlModifier);
        QLineEdit& field = controller->mainView().toolbar().searchBar().searchField().textField();
        ASSERT_TRUE(field.hasFocus());
        log.clear();
        // Built by hand because QTest::keyClick has no way to give a native scan code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, kDigitOneOnX11, 0, 0);
        QCoreApplication::sendEvent(&field, &press);
        Platform::drainMainQueue();
        // Searched for, not compared as a whole, since a paste may log other steps around the
        // write.
        EXPECT_NE(std::find(log.begin(), log.end(), "write"), log.end()) << "the item went to the clipboard";
        EXPECT_EQ(field.text(), QString()) << "nothing typed into the field";
    });
}

// A card renamed from the keyboard (Ctrl+R): the key that ends the rename
// ends only the rename, and the list has the keyboard again, so a following
// Escape closes the panel.
struct RenameEndCase {
    const char* name;
    Qt::Key key;
    // Without a value the item has no title at all, which is how it starts; a cancelled rename
    // must leave it so.
    std::optional<QString> storedTitle;
};

class RenameEndTest
    : public MainViewTest
    , public testing::WithParamInterface<RenameEndCase> { };

TEST_P(RenameEndTest, EndsOnlyTheRenameAndGivesTheListTheKeyboard)
{
    withPanel([&] {
        auto center = std::make_shared<Platform::FakeHotKeyCenter>();
        constexpr std::uint32_t kLetterROnX11 = 27;
        center->setKeyCode(kLetterROnX11, TolvanShortcut::Shortcut::Key("r").keyCode);
        TolvanDI::DI::mock(TolvanShortcut::hotKeyCenter,
            [center]() -> std::shared_ptr<Platform::HotKeyCenter> { return center; });
        TolvanCore::TextSnippet* item = text(QStringLiteral("milk, eggs, bread"));
        item->addToList(history());
        ASSERT_TRUE(view().save().hasValue());
        // The card appears only as the main loop runs. Without the wait, at(0) below could find no
        // cell.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return itemList().visibleCells().contains(0); }));
        // The rename needs both: a selected card to act on and the list as the receiver of Ctrl+R.
        ASSERT_EQ(itemList().selectedIndexes(), std::vector<int>({ 0 }));
        ASSERT_EQ(QApplication::focusWidget(), &itemList());

        QKeyEvent rename(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier, kLetterROnX11, 0, 0);
        QCoreApplication::sendEvent(&itemList(), &rename);
        auto* card = dynamic_cast<ItemCell*>(itemList().visibleCells().at(0));
        ASSERT_NE(card, nullptr);
        ItemCellTitleTextField& field = card->headerView().titleLabel().textField();
        ASSERT_TRUE(field.isEditing());
        ASSERT_EQ(QApplication::focusWidget(), &field);
        QTest::keyClicks(&field, QStringLiteral("Groceries"));
        // Cleared after the rename has begun, so that whatever is logged from here on comes from
        // the key that ends it.
        log.clear();
        QTest::keyClick(&field, GetParam().key);
        // Return and Escape mean something to the list as well. An action queued by mistake runs
        // here and shows up in the log instead of being missed.
        Platform::drainMainQueue();

        EXPECT_FALSE(field.isEditing());
        EXPECT_EQ(item->title(), GetParam().storedTitle);
        EXPECT_THAT(log, testing::IsEmpty()) << "nothing pasted, copied or closed";
        EXPECT_TRUE(controller->isVisible.value());
        EXPECT_EQ(QApplication::focusWidget(), &itemList());
        // Typed where the keyboard is now, as the window system sends it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(controller->isVisible.value()) << "a second Escape closes the panel";
    });
}

// Qt tells the main Return key from the keypad's Enter, so each needs its own case.
const RenameEndCase kRenameEndCases[] = {
    { "return_stores_the_name", Qt::Key_Return, QStringLiteral("Groceries") },
    { "enter_stores_the_name", Qt::Key_Enter, QStringLiteral("Groceries") },
    { "escape_cancels", Qt::Key_Escape, std::nullopt },
};

INSTANTIATE_TEST_SUITE_P(Cases, RenameEndTest, testing::ValuesIn(kRenameEndCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
