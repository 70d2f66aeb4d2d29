/*
 * Drives the panel's search field with key and mouse events and checks where the focus, the
 * field's text, the query and the bar's active state end up. The test bodies run inside withPanel,
 * which builds and shows the controller first and destroys it afterwards. Input goes in through
 * the window or the line edit, or through the view model for queries from outside, and the checks
 * read both ends, so a break in either direction of the binding shows. An empty field and a filled
 * one answer the same key differently, which is what most steps here set up.
 */
#include "PanelTestSupport.h"

#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/SearchBar.h>
#include <TolvanApp/Panel/SearchField.h>
#include <TolvanApp/Panel/Toolbar.h>
#include <TolvanApp/Panel/ToolbarButton.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

class SearchBarTest : public PanelTesting::ShownPanelTest {
protected:
    // These accessors reach through `controller`, which is set only while withPanel runs its body;
    // a reference kept longer would dangle.
    SearchBar& bar() { return controller->mainView().toolbar().searchBar(); }
    QLineEdit& text() { return bar().searchField().textField(); }
    ItemCollectionView& itemList() { return controller->mainView().collectionView(); }
    void ctrlF() { QTest::keyClick(&controller->window(), Qt::Key_F, Qt::ControlModifier); }

    // Activates the search and types `typed` into the field.
    void typeSearch(const char* typed)
    {
        // Meant for a search that is not open yet: on an open one Ctrl+F selects the text, or
        // dismisses the bar if the field is empty.
        ctrlF();
        ASSERT_TRUE(text().hasFocus());
        QTest::keyClicks(&text(), QString::fromLatin1(typed));
    }
};

TEST_F(SearchBarTest, CtrlFActivatesThenSelectsTheTextThenDismissesAnEmptyField)
{
    withPanel([&] {
        ctrlF();
        EXPECT_TRUE(bar().isActive());
        EXPECT_TRUE(text().hasFocus());
        EXPECT_EQ(text().text(), QString());

        QTest::keyClicks(&text(), QStringLiteral("cat"));
        // Read without settle(): the typed text reaches the query before the debounce has run out.
        EXPECT_EQ(query(), QStringLiteral("cat"));
        EXPECT_FALSE(bar().searchField().clearButton().isHidden());
        ctrlF();
        EXPECT_EQ(text().selectedText(), QStringLiteral("cat"));

        // Emptying the field alone keeps the search open; the next Ctrl+F finds it active and
        // empty and so dismisses it.
        text().clear();
        ctrlF();
        EXPECT_FALSE(bar().isActive());
        EXPECT_TRUE(itemList().hasFocus());
    });
}

TEST_F(SearchBarTest, EscapeEmptiesTheTextThenDismissesTheSearch)
{
    withPanel([&] {
        typeSearch("cat");
        QTest::keyClick(&text(), Qt::Key_Escape);
        EXPECT_EQ(text().text(), QString());
        EXPECT_EQ(query(), QString());
        EXPECT_TRUE(bar().isActive());
        EXPECT_TRUE(text().hasFocus());
        EXPECT_TRUE(controller->isVisible.value()) << "the panel stays";
        QTest::keyClick(&text(), Qt::Key_Escape);
        EXPECT_FALSE(bar().isActive());
        EXPECT_TRUE(itemList().hasFocus());
        EXPECT_TRUE(controller->isVisible.value());
    });
}

struct HandBackCase {
    const char* name;
    Qt::Key key;
    int caret; // -1: at the end
    bool handsBack;
};

const HandBackCase kHandBackCases[] = {
    { "return", Qt::Key_Return, -1, true },
    { "enter_on_the_keypad", Qt::Key_Enter, -1, true },
    { "right_arrow_at_the_end", Qt::Key_Right, -1, true },
    { "right_arrow_inside_the_text", Qt::Key_Right, 1, false },
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SearchHandBackTest
    : public SearchBarTest
    , public testing::WithParamInterface<HandBackCase> { };

TEST_P(SearchHandBackTest, TheKeyboardGoesToTheListAndTheQueryStays)
{
    const HandBackCase& row = GetParam();
    withPanel([&] {
        typeSearch("cat");
        // Typing leaves the caret at 3, the end of "cat". The row with caret 1 puts it between "c"
        // and "a", where Right still has text to move through and the field keeps the keyboard.
        if (row.caret >= 0)
            text().setCursorPosition(row.caret);
        QTest::keyClick(&text(), row.key);
        EXPECT_EQ(itemList().hasFocus(), row.handsBack);
        EXPECT_EQ(query(), QStringLiteral("cat"));
        EXPECT_TRUE(bar().isActive());
    });
}

// GoogleTest makes these part of the test names, so a row's name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SearchHandBackTest, testing::ValuesIn(kHandBackCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SearchBarTest, ReturnInAnEmptyFieldKeepsTheKeyboard)
{
    withPanel([&] {
        // Sends no keys: it only opens the search and checks that the field has the focus.
        typeSearch("");
        QTest::keyClick(&text(), Qt::Key_Return);
        EXPECT_TRUE(text().hasFocus());
    });
}

TEST_F(SearchBarTest, TheClearButtonEmptiesTextAndQueryAndKeepsTheFocus)
{
    withPanel([&] {
        typeSearch("cat");
        QTest::mouseClick(&bar().searchField().clearButton(), Qt::LeftButton);
        EXPECT_EQ(text().text(), QString());
        EXPECT_EQ(query(), QString());
        EXPECT_TRUE(text().hasFocus());
        EXPECT_TRUE(bar().searchField().clearButton().isHidden());
        EXPECT_TRUE(bar().isActive());
    });
}

TEST_F(SearchBarTest, LeavingAnEmptyFieldDismissesTheSearchButAFilledOneStays)
{
    withPanel([&] {
        typeSearch("cat");
        // The mouse reason makes this a real departure from the field, unlike the
        // window-activation reason used further down, which leaves an empty search open.
        itemList().setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(bar().isActive());
        text().setFocus(Qt::MouseFocusReason);
        text().clear();
        itemList().setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(bar().isActive());
    });
}

TEST_F(SearchBarTest, AQueryFromOutsideIsShownAndAnEqualOneChangesNothing)
{
    withPanel([&] {
        typeSearch("cat");
        // A partial selection serves as the probe: setting a line edit's text drops its selection,
        // so "c" still being selected shows that the field was not rewritten.
        text().setSelection(0, 1);
        // The field's own text coming back is no change.
        setQuery(QStringLiteral("cat"));
        EXPECT_EQ(text().selectedText(), QStringLiteral("c"));
        // Cleared from outside (the 10-s reset): emptied, still active, focused.
        itemList().setFocus();
        // The list holds the focus at this point, so the last check shows that the reset itself
        // brings the keyboard back to the field.
        setQuery(QString());
        EXPECT_EQ(text().text(), QString());
        EXPECT_TRUE(bar().isActive());
        EXPECT_TRUE(text().hasFocus());
    });
}

// The search emptied with Escape leaves the bar open, and a panel shown
// again opens on the list (the keyboard leaving and coming back with the
// window does not end the search): what is typed there is the search, from
// its first key on.
TEST_F(SearchBarTest, KeysTypedIntoTheListBesideAnOpenEmptySearchAllGoToTheSearch)
{
    withPanel([&] {
        typeSearch("cat");
        QTest::keyClick(&text(), Qt::Key_Escape);
        itemList().setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_TRUE(bar().isActive());
        ASSERT_EQ(text().text(), QString());

        // The focus widget is looked up again for each key, because 'a' may move the focus from
        // the list to the field and 'b' must then go where a keyboard would send it.
        for (const char key : { 'a', 'b' })
            QTest::keyClick(QApplication::focusWidget(), key);

        EXPECT_EQ(query(), QStringLiteral("ab"));
        EXPECT_TRUE(bar().isActive());
        EXPECT_TRUE(text().hasFocus());
    });
}

} // namespace
} // namespace Tolvan
