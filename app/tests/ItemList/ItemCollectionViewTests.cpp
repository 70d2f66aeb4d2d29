#include "ItemListTestSupport.h"

#include <TolvanApp/ItemList/ItemPreview.h>
#include <TolvanApp/ItemList/TextItemPreview.h>
#include <Platform/ImageCodec.h>

#include <QTextBrowser>

#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/Cards/ItemCellDateLabel.h>
#include <TolvanApp/Cards/ItemCellHeaderView.h>
#include <TolvanApp/Cards/ItemCellTitleLabel.h>
#include <TolvanApp/ItemList/ItemListPlaceholderView.h>
#include <TolvanApp/ItemList/ItemPreviewPopover.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/PasteboardType.h>
#include <TolvanCore/SnippetList.h>

#include <Platform/NotificationCenter.h>
#include <Platform/PassthroughSubject.h>

#include <gmock/gmock.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>

#include <chrono>
#include <random>

namespace Tolvan {
namespace {

using ItemListTesting::ItemListTest;
using ItemListTesting::RecordingViewModel;
using Call = RecordingViewModel::Call;
using TolvanCore::ItemCollectionContext;
using testing::ElementsAre;
using testing::IsEmpty;

// The items the shown cards were configured with, by index.
std::map<int, TolvanCore::Snippet*> shownItems(const ItemCollectionView& view)
{
    std::map<int, TolvanCore::Snippet*> shown;
    for (const auto& [index, card] : view.visibleCells())
        shown[index] = view.itemOfCard(*card);
    return shown;
}

std::map<int, TolvanCore::Snippet*> expectedItems(const ItemCollectionView& view)
{
    std::map<int, TolvanCore::Snippet*> expected;
    const auto items = view.viewModel()->items();
    for (const auto& [index, card] : view.visibleCells())
        expected[index] = index < items->numberOfElements() ? items->elementAtIndex(index) : nullptr;
    return expected;
}

// Whether every shown card's quick-paste number is the one of its place
// (1 to 9 for the first nine, none after), however the card got there.
::testing::AssertionResult quickNumbersFollowPlaces(const ItemCollectionView& view)
{
    for (const auto& [index, cell] : view.visibleCells()) {
        const auto* card = dynamic_cast<const ItemCell*>(cell);
        // 0 stands for no number.
        const int expected = index < 9 ? index + 1 : 0;
        if (!card || card->shortcutView().quickZorirIndex().value_or(0) != expected)
            return ::testing::AssertionFailure() << "card at " << index << " shows the wrong number";
    }
    return ::testing::AssertionSuccess();
}

bool placeholderShown(const ItemCollectionView& view)
{
    const QWidget* placeholder = view.emptyPlaceholderView();
    return placeholder && placeholder->isVisible();
}

QString placeholderText(const ItemCollectionView& view)
{
    auto* placeholder = dynamic_cast<ItemListPlaceholderView*>(view.emptyPlaceholderView());
    return placeholder ? placeholder->text() : QString();
}

// -- binding --

TEST_F(ItemListTest, EachContextShowsItsPlaceholderAndOnlyAPinboardReorders)
{
    withList([&] {
        ItemCollectionView& list = showHistory();
        EXPECT_EQ(placeholderText(list), "History is empty");
        EXPECT_FALSE(list.isReorderingEnabled());
        EXPECT_TRUE(placeholderShown(list));

        TolvanCore::Pinboard* pinboard = lists().createPinboard("A", QColor(Qt::red));
        ASSERT_NE(pinboard, nullptr);
        list.setViewModel(std::make_shared<RecordingViewModel>(ItemCollectionContext::pinboard(*pinboard), defaults));
        list.bindViewModel();
        Platform::drainMainQueue();
        EXPECT_EQ(placeholderText(list), "Pinboard is empty");
        EXPECT_TRUE(list.isReorderingEnabled());

        Platform::PassthroughSubject<QString> terms;
        list.setViewModel(
            std::make_shared<RecordingViewModel>(ItemCollectionContext::search(terms.publisher()), defaults));
        list.bindViewModel();
        list.bindViewModel();
        Platform::drainMainQueue();
        EXPECT_EQ(placeholderText(list), "Nothing found");
        EXPECT_FALSE(list.isReorderingEnabled());
    });
}

TEST_F(ItemListTest, CardsFollowRandomBatchesOfStoreChangesItemByItem)
{
    withList([&] {
        addTexts({ "a", "b", "c", "d" });
        ItemCollectionView& list = showHistory();
        ASSERT_EQ(list.cellCount(), 4);
        EXPECT_FALSE(placeholderShown(list));
        EXPECT_EQ(shownItems(list), expectedItems(list));

        std::mt19937 random(20261217);
        int made = 0;
        for (int round = 0; round < 25; ++round) {
            const auto items = list.viewModel()->items();
            const int count = static_cast<int>(items->numberOfElements());
            const int choice = static_cast<int>(random() % 3);
            if (choice == 0 || count < 2) {
                repository().createTextItem(QStringLiteral("new %1").arg(++made), history());
            } else if (choice == 1) {
                repository().deleteItems({ items->elementAtIndex(static_cast<int>(random() % count)) });
            } else {
                // Copying an item again puts it first: a move.
                repository().addItemsToHistory({ items->elementAtIndex(count - 1) }, history());
                ASSERT_TRUE(ItemActionTest::view().save());
            }
            Platform::drainMainQueue();
            ASSERT_EQ(list.cellCount(), items->numberOfElements()) << "round " << round;
            ASSERT_EQ(shownItems(list), expectedItems(list)) << "round " << round;
            ASSERT_TRUE(quickNumbersFollowPlaces(list)) << "round " << round;
        }
    });
}

TEST_F(ItemListTest, ANewCopySelectsTheFirstCardOnlyInTheHistory)
{
    withList([&] {
        addTexts({ "a", "b", "c" });
        auto post = [] {
            Platform::NotificationCenter::defaultCenter().post(
                TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
        };
        ItemCollectionView& list = showHistory();
        list.selectCell(2, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        post();
        EXPECT_THAT(list.selectedIndexes(), ElementsAre(0));

        TolvanCore::Pinboard* pinboard = lists().createPinboard("A", QColor(Qt::red));
        model->addItemsToList(list.itemsAtIndexes({ 0, 1 }), *pinboard);
        list.setViewModel(std::make_shared<RecordingViewModel>(ItemCollectionContext::pinboard(*pinboard), defaults));
        list.bindViewModel();
        Platform::drainMainQueue();
        list.selectCell(1, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        post();
        EXPECT_THAT(list.selectedIndexes(), ElementsAre(1));
    });
}

// While the panel is closed, copies make no card and read no item; shown
// again, the list shows the newest copy first, selected, before it paints.
TEST_F(ItemListTest, AHiddenListMakesNoCardForACopyAndShowsItFirstOnShow)
{
    withList([&] {
        addTexts({ "a", "b", "c" });
        ItemCollectionView& list = showHistory();
        ASSERT_FALSE(list.visibleCells().empty());
        host->hide();

        TolvanCore::Snippet* copy = addTexts({ "new" }).front();
        ASSERT_TRUE(ItemActionTest::view().save());
        Platform::NotificationCenter::defaultCenter().post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
        Platform::drainMainQueue();
        EXPECT_TRUE(list.visibleCells().empty());
        EXPECT_TRUE(copy->isFault()) << "no card read the new item";

        host->show();
        ASSERT_FALSE(list.visibleCells().empty());
        EXPECT_EQ(list.itemOfCard(*list.visibleCells().at(0)), copy);
        EXPECT_THAT(list.selectedIndexes(), ElementsAre(0));
        EXPECT_EQ(list.visibleCells().size(), 4u);
    });
}

// -- what the shown cards say --

// Copying an older item again dates it now and moves its card to the front:
// the card shows the new date, not the age it had.
TEST_F(ItemListTest, ACardMovedToTheFrontByACopyShowsItsNewDate)
{
    withList([&] {
        const std::vector<TolvanCore::Snippet*> items = addTexts({ "newest", "older" });
        const Platform::Timestamp fourMinutesAgo
            = Platform::toTimestamp(std::chrono::system_clock::now() - std::chrono::minutes(4));
        items[1]->setTimestamp(fourMinutesAgo);
        ASSERT_TRUE(ItemActionTest::view().save());
        ItemCollectionView& list = showHistory();
        ItemCellDateLabel& before = dynamic_cast<ItemCell&>(*list.visibleCells().at(1)).headerView().dateLabel();
        ASSERT_EQ(before.date(), fourMinutesAgo);
        const QString oldAge = before.text();

        repository().addItemsToHistory({ items[1] }, history());
        ASSERT_TRUE(ItemActionTest::view().save());
        Platform::drainMainQueue();

        ASSERT_EQ(list.itemOfCard(*list.visibleCells().at(0)), items[1]);
        const ItemCellDateLabel& after = dynamic_cast<ItemCell&>(*list.visibleCells().at(0)).headerView().dateLabel();
        EXPECT_EQ(std::optional(after.date()), items[1]->timestamp());
        EXPECT_NE(after.text(), oldAge);
    });
}

// A recoloured pinboard changes none of its items, yet their shown cards
// take its new colour at once, in the pinboard and in the history alike.
struct RecolourCase {
    const char* name;
    bool showsThePinboard;
};

const RecolourCase kRecolourCases[] = {
    { "in_the_pinboard", true },
    { "in_the_history", false },
};

class RecolourTest
    : public ItemListTest
    , public testing::WithParamInterface<RecolourCase> { };

TEST_P(RecolourTest, ShownCardsTakeThePinboardsNewColourAtOnce)
{
    withList([&] {
        const std::vector<TolvanCore::Snippet*> items = addTexts({ "pinned", "not pinned" });
        TolvanCore::Pinboard* board = lists().createPinboard("Work", QColor(Qt::red));
        ASSERT_NE(board, nullptr);
        repository().addItemsToPinboard({ items[0] }, *board);
        ASSERT_TRUE(ItemActionTest::view().save());
        ItemCollectionView& list = GetParam().showsThePinboard ? show(ItemCollectionContext::pinboard(*board))
                                                                : showHistory();
        const auto headerOf = [&](TolvanCore::Snippet* item) -> ItemCellHeaderView& {
            for (const auto& [index, card] : list.visibleCells()) {
                if (list.itemOfCard(*card) == item)
                    return dynamic_cast<ItemCell&>(*card).headerView();
            }
            ADD_FAILURE() << "no card for the item";
            return dynamic_cast<ItemCell&>(*list.visibleCells().begin()->second).headerView();
        };
        const auto accent = [](const ItemCellHeaderView& header) {
            return header.backgroundView().backgroundColor().value_or(Platform::Color()).resolved(&header);
        };
        const auto dotCentre = [](const ItemCellHeaderView& header) {
            const QImage dot = header.pinboardIconView().pixmap().toImage();
            return dot.pixelColor(dot.width() / 2, dot.height() / 2).rgb();
        };
        ASSERT_EQ(accent(headerOf(items[0])), QColor(Qt::red));
        const QColor unpinned = GetParam().showsThePinboard ? QColor() : accent(headerOf(items[1]));

        lists().updatePinboard(*board, [](TolvanCore::ListRepository::PinboardUpdate& update) {
            update.color = QColor(Qt::blue);
        });
        Platform::drainMainQueue();

        EXPECT_EQ(accent(headerOf(items[0])), QColor(Qt::blue));
        EXPECT_EQ(dotCentre(headerOf(items[0])), QColor(Qt::blue).rgb());
        if (!GetParam().showsThePinboard) {
            EXPECT_EQ(accent(headerOf(items[1])), unpinned) << "an item on no pinboard keeps its colour";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, RecolourTest, testing::ValuesIn(kRecolourCases),
    [](const auto& row) { return std::string(row.param.name); });

// -- keys --

struct ReturnCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    int key;
    std::uint64_t options;
};

const ReturnCase kReturnCases[] = {
    { "return", Qt::NoModifier, Qt::Key_Return, 0 },
    { "shift_return_is_plain_text", Qt::ShiftModifier, Qt::Key_Return, 3 },
    { "shift_alt_return_is_plain_text_too", Qt::ShiftModifier | Qt::AltModifier, Qt::Key_Return, 3 },
    { "keypad_enter", Qt::KeypadModifier, Qt::Key_Enter, 0 },
    { "alt_return_lacks_shift", Qt::AltModifier, Qt::Key_Return, 0 },
};

class ReturnKeyTest
    : public ItemListTest
    , public testing::WithParamInterface<ReturnCase> { };

TEST_P(ReturnKeyTest, ZorirsTheSelectionWithTheOptionsOfTheHeldKeys)
{
    withList([&] {
        auto items = addTexts({ "a", "b", "c" });
        showHistory();
        view->selectCell(1, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        EXPECT_TRUE(press(GetParam().key, GetParam().modifiers));
        EXPECT_THAT(model->calls, ElementsAre(Call { "zorir", { items[1] }, GetParam().options }));
        EXPECT_THAT(host->keysReached, IsEmpty());
    });
}

INSTANTIATE_TEST_SUITE_P(Keys, ReturnKeyTest, testing::ValuesIn(kReturnCases),
    [](const testing::TestParamInfo<ReturnCase>& row) { return std::string(row.param.name); });

TEST_F(ItemListTest, BackspaceAndDeleteDeleteTheSelection)
{
    withList([&] {
        auto items = addTexts({ "a", "b", "c" });
        showHistory();
        view->selectCell(2, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        EXPECT_TRUE(press(Qt::Key_Backspace));
        Platform::drainMainQueue();
        EXPECT_EQ(view->cellCount(), 2);
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        EXPECT_TRUE(press(Qt::Key_Delete));
        EXPECT_THAT(model->calls, ElementsAre(Call { "delete", { items[2] } }, Call { "delete", { items[0] } }));
    });
}

TEST_F(ItemListTest, SpaceTogglesThePreviewAndEscapeClosesItWithoutReachingTheHost)
{
    withList([&] {
        addTexts({ "a", "b" });
        showHistory();
        view->selectAll();
        EXPECT_TRUE(press(Qt::Key_Space));
        ASSERT_NE(view->quickLookPopover(), nullptr);
        EXPECT_TRUE(view->quickLookPopover()->isDisplayed());
        EXPECT_TRUE(press(Qt::Key_Space));
        EXPECT_EQ(view->quickLookPopover(), nullptr) << "Space toggles";

        EXPECT_TRUE(press(Qt::Key_Space));
        ASSERT_NE(view->quickLookPopover(), nullptr);
        EXPECT_TRUE(press(Qt::Key_Escape));
        EXPECT_EQ(view->quickLookPopover(), nullptr);
        EXPECT_THAT(host->keysReached, IsEmpty());

        press(Qt::Key_Escape);
        EXPECT_THAT(host->keysReached, ElementsAre(Qt::Key_Escape)) << "without a preview Escape goes on";
        EXPECT_THAT(model->calls, IsEmpty());
    });
}

TEST_F(ItemListTest, SpaceWithoutASelectionDoesNothingOfItsOwn)
{
    withList([&] {
        showHistory();
        press(Qt::Key_Space);
        EXPECT_EQ(view->quickLookPopover(), nullptr);
        EXPECT_THAT(host->keysReached, ElementsAre(Qt::Key_Space));
    });
}

struct KeyEquivalentCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    int key;
    const char* position;
    std::vector<std::string> calls; // "action options"
};

const KeyEquivalentCase kKeyEquivalentCases[] = {
    { "ctrl_c_copies", Qt::ControlModifier, Qt::Key_C, "c", { "copy 0" } },
    { "shift_ctrl_c_copies_plain_text", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C, "c", { "copy 3" } },
    { "ctrl_e_edits", Qt::ControlModifier, Qt::Key_E, "e", { "edit 0" } },
    { "ctrl_o_opens", Qt::ControlModifier, Qt::Key_O, "o", { "open 0" } },
    { "alt_ctrl_c_is_nothing", Qt::ControlModifier | Qt::AltModifier, Qt::Key_C, "c", {} },
};

class KeyEquivalentTest
    : public ItemListTest
    , public testing::WithParamInterface<KeyEquivalentCase> { };

TEST_P(KeyEquivalentTest, ActsOnTheSelection)
{
    withList([&] {
        auto items = addTexts({ "a", "b" });
        showHistory();
        view->selectCell(1, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        press(GetParam().key, GetParam().modifiers, GetParam().position);
        std::vector<std::string> calls;
        for (const Call& call : model->calls) {
            EXPECT_THAT(call.items, ElementsAre(items[1]));
            calls.push_back(call.action + " " + std::to_string(call.options));
        }
        EXPECT_EQ(calls, GetParam().calls);
    });
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEquivalentTest, testing::ValuesIn(kKeyEquivalentCases),
    [](const testing::TestParamInfo<KeyEquivalentCase>& row) { return std::string(row.param.name); });

TEST_F(ItemListTest, QuickZorirCountsInTheWholeListAndThenSelectsTheFirstCard)
{
    withList([&] {
        std::vector<QString> texts;
        for (int i = 0; i < 12; ++i)
            texts.push_back(QStringLiteral("item %1").arg(i));
        auto items = addTexts(texts);
        showHistory();
        view->selectCell(11, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        ASSERT_FALSE(view->visibleCells().contains(0)) << "scrolled away from the first card";

        EXPECT_TRUE(press(Qt::Key_1, Qt::ControlModifier, "1"));
        EXPECT_TRUE(press(Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier, "3"));
        EXPECT_THAT(model->calls, ElementsAre(Call { "zorir", { items[0] }, 0 }, Call { "zorir", { items[2] }, 3 }));
        EXPECT_THAT(view->selectedIndexes(), ElementsAre(0));
    });
}

TEST_F(ItemListTest, WithCapsLockShortcutsDoNotMatchButShiftReturnStillPastesPlainText)
{
    withList([&] {
        auto items = addTexts({ "a", "b" });
        showHistory();
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        press(Qt::Key_C, Qt::ControlModifier, "c", true);
        press(Qt::Key_1, Qt::ControlModifier, "1", true);
        EXPECT_THAT(model->calls, IsEmpty());
        press(Qt::Key_Return, Qt::ShiftModifier, nullptr, true);
        EXPECT_THAT(model->calls, ElementsAre(Call { "zorir", { items[0] }, 3 }));
    });
}

TEST_F(ItemListTest, CtrlRNeedsASelectionAndDoesNothingForACardOutOfView)
{
    withList([&] {
        showHistory();
        ASSERT_THAT(view->selectedIndexes(), IsEmpty());
        press(Qt::Key_R, Qt::ControlModifier, "r");
        EXPECT_THAT(host->keysReached, ElementsAre(Qt::Key_R)) << "not handled: the window sees it";
        host->keysReached.clear();

        std::vector<QString> texts;
        for (int i = 0; i < 12; ++i)
            texts.push_back(QStringLiteral("item %1").arg(i));
        addTexts(texts);
        Platform::drainMainQueue();

        view->selectCell(11, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        view->setContentOffset(QPointF(0, 0), TolvanUI::Animated::no);
        view->layoutCells();
        ASSERT_FALSE(view->visibleCells().contains(11));
        EXPECT_TRUE(press(Qt::Key_R, Qt::ControlModifier, "r"));
        EXPECT_THAT(host->keysReached, IsEmpty());
        EXPECT_THAT(view->selectedIndexes(), ElementsAre(11)) << "nothing happened";

        // A card in view: it becomes the one selected and its title edits.
        view->selectCell(1, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::toggle, TolvanUI::Animated::no);
        ASSERT_TRUE(view->visibleCells().contains(0));
        EXPECT_TRUE(press(Qt::Key_R, Qt::ControlModifier, "r"));
        EXPECT_THAT(view->selectedIndexes(), ElementsAre(0));
        auto* card = dynamic_cast<ItemCell*>(view->visibleCells().at(0));
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->headerView().titleLabel().isEditing());
    });
}

TEST_F(ItemListTest, RenamingToEmptyClearsTheTitleAndTheSameTitleStoresNothing)
{
    withList([&] {
        auto items = addTexts({ "a" });
        repository().updateItem(*items[0], [](TolvanCore::ItemRepository::ItemUpdate& update) { update.title = "Named"; });
        showHistory();
        int saves = 0;
        Platform::AnyCancellable counting = ItemActionTest::view().observeDidSave([&](const Platform::DidSaveNotice&) { ++saves; });

        view->commitRename(*items[0], "Named");
        EXPECT_EQ(saves, 0) << "the same title stores nothing";
        view->commitRename(*items[0], "");
        EXPECT_EQ(items[0]->title(), std::nullopt);
        EXPECT_EQ(items[0]->displayTitle(), items[0]->defaultTitle());
        EXPECT_EQ(saves, 1);
        view->commitRename(*items[0], items[0]->defaultTitle());
        EXPECT_EQ(saves, 1) << "the default title shown is the same title";
    });
}

TEST_F(ItemListTest, ADoubleClickPastesAndASingleClickDoesNot)
{
    withList([&] {
        auto items = addTexts({ "a", "b" });
        showHistory();
        Platform::Event click;
        click.type = Platform::EventType::LeftMouseDown;
        click.clickCount = 1;
        view->delegate()->didClickCell(*view, 1, click);
        EXPECT_THAT(model->calls, IsEmpty());
        click.clickCount = 2;
        click.modifierFlags = TolvanShortcut::ModifierFlags::kShift;
        view->delegate()->didClickCell(*view, 1, click);
        EXPECT_THAT(model->calls, ElementsAre(Call { "zorir", { items[1] }, 3 }));
    });
}

} // namespace
} // namespace Tolvan

namespace Tolvan {
namespace {

using ItemListTesting::ItemListTest;
using Call = ItemListTesting::RecordingViewModel::Call;
using TolvanCore::ItemCollectionContext;

TEST_F(ItemListTest, TheSizeClassFollowsTheHeightAtEveryLayout)
{
    withList([&] {
        addTexts({ "a", "b" });
        showHistory();
        // A card is the height less the strip's top and bottom insets (32).
        struct Step {
            int height;
            SizeClass expected;
        };
        for (const Step& step : { Step { 332, SizeClass::Large }, Step { 240, SizeClass::Small },
                 Step { 200, SizeClass::Compact }, Step { 300, SizeClass::Regular } }) {
            view->resize(900, step.height);
            EXPECT_EQ(view->currentSizeClass(), step.expected) << step.height;
        }
    });
}

TEST_F(ItemListTest, TurningLinkPreviewsOverRemakesTheShownCards)
{
    withList([&] {
        addTexts({ "a", "b" });
        showHistory();
        std::vector<const TolvanUI::CollectionViewCell*> before;
        for (const auto& [index, card] : view->visibleCells())
            before.push_back(card);
        Settings::write(*defaults, Settings::linkPreviews(), false);
        std::vector<const TolvanUI::CollectionViewCell*> after;
        for (const auto& [index, card] : view->visibleCells())
            after.push_back(card);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_NE(after, before) << "every shown card was made again from the list";
    });
}

TEST_F(ItemListTest, ItemIdsFromAnotherProgramAreRefusedEvenInAPinboard)
{
    withList([&] {
        auto items = addTexts({ "a", "b" });
        TolvanCore::Pinboard* pinboard = lists().createPinboard("A", QColor(Qt::red));
        model = nullptr;
        ItemCollectionView& list = show(ItemCollectionContext::pinboard(*pinboard));
        model->addItemsToList(items, *pinboard);
        Platform::drainMainQueue();
        ASSERT_TRUE(list.isReorderingEnabled());

        QMimeData data;
        data.setData(TolvanCore::PasteboardType::itemID(),
            items[0]->objectID().uriRepresentation().toEncoded());
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&list, &enter);
        EXPECT_FALSE(enter.isAccepted()) << "a drag from outside this process";
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&list, &drop);
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_THAT(model->calls, testing::Not(testing::Contains(testing::Field(&Call::action, "move"))));
    });
}

} // namespace
} // namespace Tolvan

namespace Tolvan {
namespace {

using ItemListTesting::ItemListTest;

TEST_F(ItemListTest, ADragCarriesTheJoinedTextsTheAddressesTheFirstPictureAndTheItemIds)
{
    withList([&] {
        QImage picture(6, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        repository().createItem({ typed(QUrl::fromLocalFile("/tmp/report.txt").toEncoded(), "public.file-url") }, history());
        TolvanCore::Snippet* image
            = TolvanCore::ImageSnippet::make({ typed(*Platform::encodePng(picture), "public.png") }, ItemActionTest::view());
        ASSERT_NE(image, nullptr);
        repository().addItemsToHistory({ image }, history());
        ASSERT_TRUE(ItemActionTest::view().save());
        repository().createLinkItem(QUrl("https://example.org/a"), std::nullopt, history());
        addTexts({ "first", "second" });
        showHistory();
        // first, second, link, image, file
        const Platform::SystemPasteboardItem payload = view->dragPayload({ 0, 1, 2, 3, 4 }, 0);

        const QString text = QString::fromUtf8(payload.data("public.utf8-plain-text").value_or(QByteArray()));
        EXPECT_TRUE(text.startsWith("first\nsecond\n")) << text.toStdString();
        EXPECT_EQ(payload.data("text/uri-list").value_or(QByteArray()),
            QByteArray("https://example.org/a\r\nfile:///tmp/report.txt\r\n"));
        Platform::Result<QImage> png = Platform::decodeImage(payload.data("public.png").value_or(QByteArray()));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->size(), QSize(6, 4));
        const QList<QByteArray> ids = payload.data(TolvanCore::PasteboardType::itemID()).value_or(QByteArray()).split('\n');
        ASSERT_EQ(ids.size(), 5);
        for (int index = 0; index < 5; ++index)
            EXPECT_EQ(repository().itemForURI(QString::fromUtf8(ids[index])), view->itemsAtIndexes({ index }).front());
    });
}

TEST_F(ItemListTest, AClickOnALinkInATextPreviewGoesThroughTheAllowList)
{
    withStore([&] {
        ItemPreviewServices services;
        services.screenSize = [] { return QSize(1440, 900); };
        std::unique_ptr<ItemPreview> preview(makeItemPreview(*text("see the page"), services, *defaults));
        auto* textPreview = dynamic_cast<TextItemPreview*>(preview.get());
        ASSERT_NE(textPreview, nullptr);
        emit textPreview->browser().anchorClicked(QUrl("https://example.org/page"));
        ASSERT_EQ(opener->requests().size(), 1u);
        EXPECT_EQ(opener->requests().front().url, QUrl("https://example.org/page"));
    });
}

// -- a long history --

// 10,000 items another context saved, as a history grows over months: the
// list makes the objects of the cards it shows, and what reaches every
// item - the last card, a drag of many cards, a search, select all and
// paste - works on the right ones.
TEST_F(ItemListTest, ALongHistoryIsScrolledPastedDraggedAndSearchedOverBatchedResults)
{
    withList([&] {
        constexpr int kCount = 10000;
        Platform::ManagedObjectContext& main = ItemActionTest::view();
        std::vector<Platform::ObjectID> newestFirst;
        main.setAutomaticallyMergesChanges(false);
        auto background = TolvanDI::DI::resolve(TolvanCore::persistentStack)->container().newBackgroundContext();
        ASSERT_TRUE(background);
        (*background)->performAndWait([&] {
            auto* list = dynamic_cast<TolvanCore::SnippetList*>((*background)->objectWithID(history().objectID()));
            ASSERT_NE(list, nullptr);
            const auto start = std::chrono::system_clock::now() - std::chrono::hours(2);
            std::vector<TolvanCore::Snippet*> made;
            for (int index = 0; index < kCount; ++index) {
                TolvanCore::TextSnippet* item = TolvanCore::TextSnippet::make(QStringLiteral("note %1").arg(index), **background);
                ASSERT_NE(item, nullptr);
                item->setTimestamp(Platform::toTimestamp(start + std::chrono::seconds(index)));
                item->addToList(*list);
                made.push_back(item);
            }
            ASSERT_TRUE((*background)->save());
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                newestFirst.push_back((*it)->objectID());
        });
        background->reset();
        main.setAutomaticallyMergesChanges(true);
        TolvanDI::DI::resolve(TolvanCore::searchService)->waitUntilIndexed();

        ItemCollectionView& list = showHistory();
        ASSERT_EQ(list.cellCount(), kCount);
        EXPECT_EQ(shownItems(list), expectedItems(list));
        EXPECT_EQ(main.registeredObject(newestFirst[kCount / 2]), nullptr) << "an item no card showed was made";

        // Ctrl+Down goes to the last card: the oldest item.
        EXPECT_TRUE(press(Qt::Key_Down, Qt::ControlModifier));
        EXPECT_THAT(list.selectedIndexes(), ElementsAre(kCount - 1));
        ASSERT_TRUE(list.visibleCells().contains(kCount - 1));
        EXPECT_EQ(shownItems(list), expectedItems(list));
        EXPECT_EQ(list.itemOfCard(*list.visibleCells().at(kCount - 1))->objectID(), newestFirst.back());
        EXPECT_EQ(main.registeredObject(newestFirst[kCount / 2]), nullptr);

        // The last ten cards dragged: their texts, newest first, and their ids.
        std::vector<int> lastTen;
        for (int index = kCount - 10; index < kCount; ++index)
            lastTen.push_back(index);
        const Platform::SystemPasteboardItem payload = list.dragPayload(lastTen, 0);
        EXPECT_TRUE(QString::fromUtf8(payload.data("public.utf8-plain-text").value_or(QByteArray())).startsWith("note 9\nnote 8\n"));
        EXPECT_EQ(payload.data(TolvanCore::PasteboardType::itemID()).value_or(QByteArray()).split('\n').size(), 10);

        // A search finds an item no card has shown; the panel shows its
        // model once the first results have come.
        ASSERT_EQ(main.registeredObject(newestFirst[kCount - 1 - 4242]), nullptr);
        Platform::PassthroughSubject<QString> terms;
        auto found = std::make_shared<RecordingViewModel>(ItemCollectionContext::search(terms.publisher()), defaults);
        terms.send(QStringLiteral("note 4242"));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return found->items()->numberOfElements() == 1; }, std::chrono::seconds(10)));
        list.setViewModel(found);
        list.bindViewModel();
        Platform::drainMainQueue();
        ASSERT_EQ(list.cellCount(), 1);
        ASSERT_TRUE(list.visibleCells().contains(0));
        EXPECT_EQ(list.itemOfCard(*list.visibleCells().at(0))->objectID(), newestFirst[kCount - 1 - 4242]);

        // Back in the history, select all and paste: every item, in the
        // list's order.
        list.setViewModel(model);
        list.bindViewModel();
        Platform::drainMainQueue();
        list.selectAll();
        EXPECT_TRUE(press(Qt::Key_Return));
        ASSERT_FALSE(model->calls.empty());
        const Call& pasted = model->calls.back();
        EXPECT_EQ(pasted.action, "zorir");
        ASSERT_EQ(pasted.items.size(), std::size_t(kCount));
        EXPECT_EQ(pasted.items.front()->objectID(), newestFirst.front());
        EXPECT_EQ(pasted.items[kCount / 2]->objectID(), newestFirst[kCount / 2]);
        EXPECT_EQ(pasted.items.back()->objectID(), newestFirst.back());
    });
}

} // namespace
} // namespace Tolvan
