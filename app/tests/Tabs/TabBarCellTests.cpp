/*
 * Drives one tab in a real, active window with mouse, key, focus and drag events, and checks what
 * it reports through its callbacks and what its name field shows. Renaming is the centre: the ways
 * of ending it are rows of a table, each saying whether a name is reported and which text remains.
 * The elided name is checked by comparing pictures with a second field. The last part tests the
 * parser for dropped item identifiers without any widget, including its limit on the number of
 * lines.
 */
#include <TolvanApp/Tabs/ItemIdentifierDrop.h>
#include <TolvanApp/Tabs/TabBarCell.h>

#include <TolvanCore/PasteboardType.h>

#include <TolvanUI/Palette.h>

#include <gmock/gmock.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

using testing::ElementsAre;

// A tab named "Work" in a shown window, its reports noted.
class TabBarCellTest : public testing::Test {
protected:
    // The window must be active before a test starts, because the rename cases depend on real
    // focus changes. The tab and the other widget are children of the window and are deleted with
    // it.
    void SetUp() override
    {
        window.resize(400, 80);
        tab = new TabBarCell("Work", TabBarCellIconType::pinboard(Qt::blue), &window);
        tab->setGeometry(10, 10, 120, 36);
        other = new QWidget(&window);
        // StrongFocus includes Tab focus, so the Tab key has a widget to move to when it leaves
        // the name field.
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(200, 10, 100, 36);
        tab->onSelect = [this] { ++selections; };
        tab->onCommitEditing = [this](const QString& name) { commits.push_back(name); };
        tab->onPerformDragOperation = [this](const QStringList& identifiers) { drops.push_back(identifiers); };
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QLineEdit& field() const { return tab->label().textField(); }

    // Typing replaces the selected text. An empty string types nothing and leaves the old text
    // selected.
    void type(const QString& text)
    {
        field().selectAll();
        QTest::keyClicks(&field(), text);
    }

    QWidget window;
    TabBarCell* tab = nullptr;
    QWidget* other = nullptr;
    int selections = 0;
    std::vector<QString> commits;
    std::vector<QStringList> drops;
};

TEST_F(TabBarCellTest, AClickSelectsOnlyWhenReleasedInside)
{
    QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(20, 18));
    EXPECT_TRUE(tab->isPressed());
    QTest::mouseRelease(tab, Qt::LeftButton, {}, QPoint(20, 18));
    EXPECT_EQ(selections, 1);
    EXPECT_FALSE(tab->isPressed());

    QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(20, 18));
    // Positions are relative to the tab, which is 120 wide, so x = 300 lies well outside and the
    // release must not count as a click.
    QTest::mouseRelease(tab, Qt::LeftButton, {}, QPoint(300, 18));
    EXPECT_EQ(selections, 1);
}

TEST_F(TabBarCellTest, DoubleClickOnTheNameStartsRenamingUnlessCollapsed)
{
    // Label geometry is relative to its parent, so its centre can serve as a position in the tab.
    const QPoint onName = tab->label().geometry().center();
    tab->setCollapsed(true);
    QTest::mouseDClick(tab, Qt::LeftButton, {}, onName);
    EXPECT_FALSE(tab->isEditing());

    tab->setCollapsed(false);
    QTest::mouseDClick(tab, Qt::LeftButton, {}, onName);
    EXPECT_TRUE(tab->isEditing());
    EXPECT_TRUE(field().hasFocus());
    EXPECT_EQ(tab->backgroundColor(), TolvanUI::Palette::faintContent());
}

// Ways a rename can end; each is turned into one input in the switch of the test below.
enum class Ending { escape, returnKey, tabKey, focusLoss, leavingTheStrip };

struct RenameCase {
    const char* name;
    const char* typed;
    Ending ending;
    // nullopt means that nothing is reported, while an empty string means that an empty name is
    // reported. The two must stay distinct, as the row for the empty name shows.
    std::optional<QString> committed;
    const char* shown;
};

const RenameCase kRenameCases[] = {
    { "escape_restores_the_name", "Home", Ending::escape, std::nullopt, "Work" },
    { "return_commits", "Home", Ending::returnKey, "Home", "Home" },
    { "tab_commits", "Home", Ending::tabKey, "Home", "Home" },
    { "focus_loss_commits", "Home", Ending::focusLoss, "Home", "Home" },
    { "empty_name_is_committed_as_typed", "", Ending::returnKey, "", "" },
    { "leaving_the_strip_cancels", "Home", Ending::leavingTheStrip, std::nullopt, "Work" },
};

// Combines the tab fixture with a table row, so each row runs on a new tab and window.
class TabBarCellRenameTest
    : public TabBarCellTest
    , public testing::WithParamInterface<RenameCase> { };

TEST_P(TabBarCellRenameTest, EndsAsAsked)
{
    const RenameCase& row = GetParam();
    tab->label().beginEditing();
    type(QString::fromUtf8(row.typed));
    // type() has selected "Work" but typed nothing over it; Backspace removes the selection,
    // leaving the field empty.
    if (std::string(row.typed).empty())
        QTest::keyClick(&field(), Qt::Key_Backspace);
    switch (row.ending) {
    case Ending::escape:
        QTest::keyClick(&field(), Qt::Key_Escape);
        break;
    case Ending::returnKey:
        QTest::keyClick(&field(), Qt::Key_Return);
        break;
    case Ending::tabKey:
        QTest::keyClick(&field(), Qt::Key_Tab);
        break;
    case Ending::focusLoss:
        other->setFocus();
        break;
    case Ending::leavingTheStrip:
        tab->removeFromSuperview();
        break;
    }
    // ElementsAre also fixes the number of reports, so a Return followed by a loss of focus may
    // not report the name twice.
    if (row.committed)
        EXPECT_THAT(commits, ElementsAre(*row.committed));
    else
        EXPECT_TRUE(commits.empty());
    EXPECT_EQ(field().text(), QString::fromUtf8(row.shown));
    EXPECT_FALSE(tab->isEditing());
    EXPECT_TRUE(field().isReadOnly());
    // A later focus change reports nothing more.
    field().setFocus();
    other->setFocus();
    EXPECT_LE(commits.size(), 1u);
}

// The row's name becomes part of the test name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TabBarCellRenameTest, testing::ValuesIn(kRenameCases),
    [](const testing::TestParamInfo<RenameCase>& row) { return std::string(row.param.name); });

// The name the store gives during editing is kept aside: "Ho" stays and grows to "Home", and
// Escape then shows "Office", not the "Work" that editing began with. Outside editing a new title
// shows at once.
TEST_F(TabBarCellTest, StoreRenameDuringEditingKeepsTheTypingAndIsWhatEscapeShows)
{
    tab->label().beginEditing();
    type("Ho");
    tab->setTitle("Office");
    EXPECT_EQ(field().text(), "Ho");
    QTest::keyClicks(&field(), "me");
    QTest::keyClick(&field(), Qt::Key_Escape);
    EXPECT_EQ(field().text(), "Office");
    EXPECT_TRUE(commits.empty());

    tab->setTitle("Desk");
    EXPECT_EQ(field().text(), "Desk");
}

// A name longer than the tab keeps its start and ends in an ellipsis, drawn
// where the line edit draws a name that fits: the field shows exactly what a
// field as wide holding the elided name shows.
TEST_F(TabBarCellTest, ANameTooLongForTheTabEndsInAnEllipsis)
{
    const QString name = QStringLiteral("Recipes, receipts, notes and more long pinboard name");
    const auto matchesTheElidedName = [&] {
        // Pending layout and repaint work is done first, so that the width and the picture belong
        // to the current state.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        const QFontMetrics metrics(field().font());
        const int room = field().width() - 2 * TabBarCellTextField::kTextMargin;
        // EXPECT is used because the lambda returns a bool. Without this check, a wide font metric
        // or tab would let the comparison pass with no eliding involved.
        EXPECT_GT(metrics.horizontalAdvance(name), room) << "the name fits: the case shows nothing";
        const QString elided = metrics.elidedText(name, Qt::ElideRight, room);
        EXPECT_TRUE(elided.startsWith(QStringLiteral("Recipes"))) << elided.toStdString();
        TabBarCellTextField expected(&window);
        expected.setPalette(field().palette());
        expected.setReadOnly(true);
        expected.setText(elided);
        // Wider by a few points, so the line edit itself never scrolls it.
        expected.setGeometry(QRect(QPoint(0, 0), field().size() + QSize(8, 0)));
        const QImage shown = field().grab().toImage();
        // Only the part as large as the real field is taken, since images of different sizes would
        // not be equal.
        const QImage wanted = expected.grab(QRect(QPoint(0, 0), field().size())).toImage();
        return shown == wanted;
    };
    tab->setTitle(name);
    EXPECT_TRUE(matchesTheElidedName()) << "as named by the store";

    tab->label().beginEditing();
    // With the cursor at the end, a line edit scrolls to show the end of a long text. After Return
    // the start must be in sight again, and the name reported is the full one, not the elided one.
    QTest::keyClick(&field(), Qt::Key_End);
    QTest::keyClick(&field(), Qt::Key_Return);
    ASSERT_EQ(commits, std::vector<QString> { name });
    EXPECT_TRUE(matchesTheElidedName()) << "after a rename that left the cursor at the end";
}

TEST_F(TabBarCellTest, RefusesItemsFromAnotherProgram)
{
    // No drag of this process is under way: the data came from outside.
    auto data = std::make_unique<QMimeData>();
    // The payload is well formed, so the refusal cannot come from parsing.
    data->setData(TolvanCore::PasteboardType::itemID(), "x-tolvan://store/TextSnippet/p1");
    QDragEnterEvent enter(QPoint(20, 18), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tab, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(tab->isDragDestination());
    // The drop is sent even though the enter was refused, so it has to be turned down by its own
    // check.
    QDropEvent drop(QPointF(20, 18), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(tab, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_TRUE(drops.empty());
}

struct PayloadCase {
    const char* name;
    QByteArray payload;
    std::optional<QStringList> expected;
};

// One bad line refuses the whole payload: the blank-line row holds two good URIs and still gives
// nullopt. A final newline ends the last line and does not begin an empty one. The row with a NUL
// gives its length of 17 because a plain char pointer would stop at the NUL, leaving the
// acceptable-looking first 14 bytes.
const PayloadCase kPayloadCases[] = {
    { "one_uri", "x-tolvan://s/TextSnippet/p1", QStringList { "x-tolvan://s/TextSnippet/p1" } },
    { "lines_with_final_newline", "x-tolvan://s/A/p1\nx-tolvan://s/B/p2\n",
        QStringList { "x-tolvan://s/A/p1", "x-tolvan://s/B/p2" } },
    { "empty", "", std::nullopt },
    { "blank_line_between", "x-tolvan://s/A/p1\n\nx-tolvan://s/B/p2", std::nullopt },
    { "relative_reference", "TextSnippet/p1", std::nullopt },
    { "no_host", "x-tolvan:///A/p1", std::nullopt },
    { "space_inside", "x-tolvan://s/A/p 1", std::nullopt },
    { "carriage_return", "x-tolvan://s/A/p1\r\n", std::nullopt },
    { "not_utf8", QByteArray("x-tolvan://s/A/\xff", 16), std::nullopt },
    { "nul_inside", QByteArray("x-tolvan://s/A\0p1", 17), std::nullopt },
    { "line_too_long", "x-tolvan://s/" + QByteArray(3000, 'a'), std::nullopt },
};

class ItemIdentifierPayloadTest : public testing::TestWithParam<PayloadCase> { };

TEST_P(ItemIdentifierPayloadTest, ParsesStrictly)
{
    EXPECT_EQ(parseItemIdentifiers(GetParam().payload), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemIdentifierPayloadTest, testing::ValuesIn(kPayloadCases),
    [](const testing::TestParamInfo<PayloadCase>& row) { return std::string(row.param.name); });

TEST(ItemIdentifierPayloadLimitTest, RefusesMoreLinesThanTheLimit)
{
    QByteArray many;
    // The loop includes the limit itself, so it writes one line more than is allowed.
    for (int index = 0; index <= kMaxDroppedItems; ++index)
        many += "x-tolvan://s/A/p" + QByteArray::number(index) + "\n";
    EXPECT_EQ(parseItemIdentifiers(many), std::nullopt);
    // Cuts off the last line with its newline. The search starts before the final newline: for
    // "a\nb\n" of size 4 it finds index 1, chops 4 - 1 - 1 = 2 bytes and leaves "a\n". What
    // remains has exactly as many lines as the limit.
    many.chop(many.size() - many.lastIndexOf('\n', many.size() - 2) - 1);
    ASSERT_TRUE(parseItemIdentifiers(many));
    EXPECT_EQ(parseItemIdentifiers(many)->size(), kMaxDroppedItems);
}

} // namespace
} // namespace Tolvan
