#include "PanelTestSupport.h"

#include <TolvanApp/Panel/ItemListPlaceholder.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/SearchBar.h>
#include <TolvanApp/Panel/SearchField.h>
#include <TolvanApp/Panel/Toolbar.h>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using Kind = TolvanCore::ItemCollectionContext::Kind;

class MainViewTest : public PanelTesting::ShownPanelTest {
public:
    using ShownPanelTest::setQuery;
    ItemListPlaceholder& itemList() { return controller->mainView().collectionView(); }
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
        EXPECT_EQ(searchText().cursorPosition(), 1);
        // Further typing goes into the field.
        QTest::keyClick(&searchText(), Qt::Key_B, Qt::NoModifier);
        EXPECT_EQ(query(), QStringLiteral("ab"));
        EXPECT_TRUE(searches.terms.empty()) << "debounced";
        settle();
        EXPECT_EQ(searches.terms, std::vector<QString>({ QStringLiteral("ab") }));
        EXPECT_EQ(current(), listModel) << "not before its first results";
        searches.answer(QStringLiteral("ab"));
        EXPECT_EQ(current(), searches.model(QStringLiteral("ab")));
        EXPECT_EQ(itemList().viewModel(), current());
    });
}

struct NoSearchCase {
    const char* name;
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
        settle();
        EXPECT_TRUE(searches.terms.empty());
        EXPECT_EQ(current(), listModel);
        EXPECT_EQ(currentKind(), Kind::history);
    });
}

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
        itemList().setFocus();
        QTest::keyClick(&itemList(), Qt::Key_Escape, Qt::NoModifier);
        EXPECT_EQ(query(), QString());
        EXPECT_TRUE(controller->isVisible.value());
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
        const int binds = itemList().bindCount();
        auto& tabs = model().toolbarViewModel().tabBarViewModel();
        tabs.select(*tabs.selectedList.value());
        EXPECT_NE(current(), before);
        EXPECT_EQ(itemList().viewModel(), current());
        EXPECT_EQ(itemList().bindCount(), binds + 1);
    });
}

struct StaleCase {
    const char* name;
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
        ASSERT_EQ(searches.terms, std::vector<QString>({ QStringLiteral("ab"), QStringLiteral("abc") }));
        for (const char* term : GetParam().answers)
            searches.answer(QString::fromLatin1(term));
        EXPECT_EQ(current(), searches.model(QStringLiteral("abc")));
        EXPECT_EQ(searches.model(QStringLiteral("ab")), nullptr) << "the older search is let go";
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleResultsTest, testing::ValuesIn(kStaleCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainViewTest, ARepeatedQueryAfterTrimmingMakesNoNewSearchButAnEarlierOneDoes)
{
    withPanel([&] {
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

} // namespace
} // namespace Tolvan
