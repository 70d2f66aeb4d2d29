#include "ItemListTestSupport.h"

#include <TolvanApp/ItemList/ItemCollectionViewCellMenu.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanUI/MenuBuilder.h>

#include <gmock/gmock.h>

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace Tolvan {
namespace {

using ItemListTesting::ItemListTest;
using ItemListTesting::RecordingViewModel;
using Call = RecordingViewModel::Call;
using TolvanCore::ItemCollectionContext;
using TolvanUI::MenuItemState;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The entries as "-" for a separator, "Title ▸" for a submenu, else the
// title and its shown key: "Copy [Ctrl+C]".
std::vector<std::string> entries(const QMenu& menu)
{
    std::vector<std::string> result;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            result.push_back("-");
            continue;
        }
        std::string entry = TolvanUI::menuItemTitle(*action).toStdString();
        if (action->menu())
            entry += " ▸";
        else if (!action->shortcut().isEmpty())
            entry += " [" + action->shortcut().toString().toStdString() + "]";
        result.push_back(entry);
    }
    return result;
}

QAction* entry(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (TolvanUI::menuItemTitle(*action) == title)
            return action;
    }
    return nullptr;
}

QMenu* submenu(const QMenu& menu, const QString& title)
{
    QAction* parent = entry(menu, title);
    return parent ? parent->menu() : nullptr;
}

class RecordingSharingService final : public SharingService {
public:
    QString title() const override { return "Recorder"; }
    QIcon icon() const override { return {}; }
    void perform(const std::vector<QVariant>& items) override { shared = items; }
    std::vector<QVariant> shared;
};

// Asks in a "modal window", an event loop of its own, as the save dialog
// does, and notes whether the menu that chose it had gone by then.
class ModalSharingService final : public SharingService {
public:
    QString title() const override { return "Save"; }
    QIcon icon() const override { return {}; }
    void perform(const std::vector<QVariant>& items) override
    {
        menuGoneFirst = view && !view->contextMenu();
        sourceWindow = SharingSourceWindow::current();
        QEventLoop modal;
        QTimer::singleShot(0, &modal, [&modal] {
            Platform::drainMainQueue();
            modal.quit();
        });
        modal.exec();
        shared = items;
    }
    QPointer<ItemCollectionView> view;
    bool menuGoneFirst { false };
    // Where its own window would open: the card's window, whichever is
    // active once the menu has gone.
    QPointer<QWidget> sourceWindow;
    std::vector<QVariant> shared;
};

void postKey(QWidget& receiver, int key)
{
    QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

enum class Kind { text, link, file };

struct LayoutCase {
    const char* name;
    Kind kind;
    std::vector<std::string> expected;
};

const std::vector<std::string> kTail = { "Copy [Ctrl+C]", "-", "Rename [Ctrl+R]", "Delete [Backspace]", "-", "Pin ▸",
    "-", "Preview [Space]", "Share ▸" };

std::vector<std::string> withTail(std::vector<std::string> head, bool editable)
{
    for (const std::string& line : kTail) {
        if (line == "Rename [Ctrl+R]" && editable)
            head.push_back("Edit [Ctrl+E]");
        head.push_back(line);
    }
    return head;
}

const LayoutCase kLayoutCases[] = {
    { "text_has_no_open_but_edit", Kind::text,
        withTail({ "Paste to Editor [Return]", "Paste as Plain Text [Shift+Return]" }, true) },
    { "link_opens_first", Kind::link,
        withTail({ "Open [Ctrl+O]", "-", "Paste to Editor [Return]", "Paste as Plain Text [Shift+Return]" }, false) },
    { "file_opens_first", Kind::file,
        withTail({ "Open [Ctrl+O]", "-", "Paste to Editor [Return]", "Paste as Plain Text [Shift+Return]" }, false) },
};

class MenuLayoutTest
    : public ItemListTest
    , public testing::WithParamInterface<LayoutCase> { };

TEST_P(MenuLayoutTest, HasTheEntriesOfTheKindInOrder)
{
    Platform::RunningApplication editor;
    editor.bundleIdentifier = "org.example.Editor";
    editor.localizedName = "Editor";
    windows->setRememberedWindow(kUserWindow, editor);
    withList([&] {
        TolvanCore::Snippet* item = nullptr;
        switch (GetParam().kind) {
        case Kind::text:
            item = addTexts({ "a" }).front();
            break;
        case Kind::link:
            item = repository().createLinkItem(QUrl("https://example.org/"), std::nullopt, history());
            break;
        case Kind::file:
            item = repository().createItem({ typed(QUrl::fromLocalFile("/tmp/x").toEncoded(), "public.file-url") }, history());
            break;
        }
        ASSERT_NE(item, nullptr);
        showHistory();
        std::unique_ptr<QMenu> menu(view->makeMenu(0));
        EXPECT_THAT(entries(*menu), ElementsAreArray(GetParam().expected));
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, MenuLayoutTest, testing::ValuesIn(kLayoutCases),
    [](const testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.name); });

TEST_F(ItemListTest, TheWarningSignShowsExactlyWhileKeysCannotBePosted)
{
    withList([&] {
        repository().createLinkItem(QUrl("https://example.org/"), std::nullopt, history());
        showHistory();
        for (bool trusted : { false, true }) {
            keys->setCanPostEvents(trusted);
            std::unique_ptr<QMenu> menu(view->makeMenu(0));
            const QList<QAction*> actions = menu->actions();
            for (int i : { 0, 2, 3 })
                EXPECT_EQ(actions[i]->icon().isNull(), trusted) << TolvanUI::menuItemTitle(*actions[i]).toStdString();
            EXPECT_TRUE(entry(*menu, "Copy")->icon().isNull());
        }
    });
}

TEST_F(ItemListTest, WithoutARememberedApplicationTheZorirEntrySaysCurrentApp)
{
    windows->setRememberedWindow(std::nullopt, {});
    withList([&] {
        addTexts({ "a" });
        showHistory();
        std::unique_ptr<QMenu> menu(view->makeMenu(0));
        EXPECT_EQ(TolvanUI::menuItemTitle(*menu->actions().front()), "Paste to current app");
    });
}

TEST_F(ItemListTest, AlwaysPlainTextLeavesOneZorirEntryPassingRawOne)
{
    Settings::write(*defaults, Settings::alwaysZorirAsPlainText(), true);
    withList([&] {
        auto items = addTexts({ "a", "b" });
        showHistory();
        view->selectAll();
        std::unique_ptr<QMenu> menu(view->makeMenu(0));
        EXPECT_EQ(entry(*menu, "Paste as Plain Text"), nullptr);
        menu->actions().front()->trigger();
        Platform::drainMainQueue();
        EXPECT_THAT(model->calls, ElementsAre(Call { "zorir", { items[0], items[1] }, 1 }));
    });
}

TEST_F(ItemListTest, EntriesActOnTheSelectionReadWhenChosen)
{
    withList([&] {
        auto items = addTexts({ "a", "b", "c" });
        showHistory();
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        std::unique_ptr<QMenu> menu(view->makeMenu(0));
        view->selectCell(2, TolvanUI::CollectionViewSelectionMode::toggle, TolvanUI::Animated::no);
        entry(*menu, "Copy")->trigger();
        entry(*menu, "Paste as Plain Text")->trigger();
        Platform::drainMainQueue();
        EXPECT_THAT(model->calls,
            ElementsAre(Call { "copy", { items[0], items[2] }, 0 }, Call { "zorir", { items[0], items[2] }, 3 }));
    });
}

TEST_F(ItemListTest, PinStatesFollowTheSelectionAndUnpinShowsOnlyInTheHistory)
{
    withList([&] {
        auto items = addTexts({ "a", "b" });
        TolvanCore::Pinboard* a = lists().createPinboard("A", QColor(Qt::red));
        TolvanCore::Pinboard* b = lists().createPinboard("B", QColor(Qt::blue));
        ASSERT_TRUE(a && b);
        showHistory();
        view->selectAll();

        std::unique_ptr<QMenu> none(view->makeMenu(0));
        QMenu* pin = submenu(*none, "Pin");
        ASSERT_NE(pin, nullptr);
        EXPECT_THAT(entries(*pin), ElementsAre("A", "B", "-", "Create Pinboard..."));
        EXPECT_EQ(TolvanUI::menuItemState(*entry(*pin, "A")), MenuItemState::Off);
        EXPECT_FALSE(entry(*pin, "A")->icon().isNull()) << "the pinboard's circle";

        model->addItemsToList({ items[0] }, *a);
        std::unique_ptr<QMenu> one(view->makeMenu(0));
        pin = submenu(*one, "Pin");
        EXPECT_EQ(TolvanUI::menuItemState(*entry(*pin, "A")), MenuItemState::Mixed);
        EXPECT_EQ(TolvanUI::menuItemState(*entry(*pin, "B")), MenuItemState::Off);
        EXPECT_NE(entry(*pin, "Unpin"), nullptr);

        model->addItemsToList({ items[1] }, *a);
        std::unique_ptr<QMenu> both(view->makeMenu(0));
        EXPECT_EQ(TolvanUI::menuItemState(*entry(*submenu(*both, "Pin"), "A")), MenuItemState::On);

        view->setViewModel(std::make_shared<RecordingViewModel>(ItemCollectionContext::pinboard(*a), defaults));
        view->bindViewModel();

        view->bindViewModel();
        Platform::drainMainQueue();
        view->selectAll();
        std::unique_ptr<QMenu> inPinboard(view->makeMenu(0));
        EXPECT_EQ(entry(*submenu(*inPinboard, "Pin"), "Unpin"), nullptr) << "only in the history";
    });
}

TEST_F(ItemListTest, CreatePinboardMakesUntitledHoldingTheSelection)
{
    withList([&] {
        auto items = addTexts({ "a", "b", "c" });
        showHistory();
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        view->selectCell(2, TolvanUI::CollectionViewSelectionMode::toggle, TolvanUI::Animated::no);
        std::unique_ptr<QMenu> menu(view->makeMenu(2));
        entry(*submenu(*menu, "Pin"), "Create Pinboard...")->trigger();
        auto pinboards = model->pinboards();
        ASSERT_EQ(pinboards->numberOfElements(), 1);
        TolvanCore::Pinboard* made = pinboards->elementAtIndex(0);
        EXPECT_EQ(made->name(), "Untitled");
        EXPECT_EQ(items[0]->pinboard(), made);
        EXPECT_EQ(items[1]->pinboard(), nullptr);
        EXPECT_EQ(items[2]->pinboard(), made);
    });
}

TEST_F(ItemListTest, ShareActsOnTheClickedItemAlone)
{
    withList([&] {
        addTexts({ "first", "second", "third" });
        auto recorder = std::make_shared<RecordingSharingService>();
        ItemPreviewServices services;
        services.sharingServices = [recorder](const TolvanCore::Snippet&) {
            return std::vector<std::shared_ptr<SharingService>> { recorder };
        };
        showHistory(services);
        view->selectAll();
        std::unique_ptr<QMenu> menu(view->makeMenu(1));
        QMenu* share = submenu(*menu, "Share");
        ASSERT_NE(share, nullptr);
        entry(*share, "Recorder")->trigger();
        Platform::drainMainQueue();
        ASSERT_EQ(recorder->shared.size(), 1u);
        EXPECT_EQ(recorder->shared.front().toString(), "second");
    });
}

// The menu as a user opens it, by a right click on a card, and Share ▸ Save
// chosen with the keyboard, all from the event loop: the service asks only
// once the menu, which goes when it hides, is gone.
TEST_F(ItemListTest, ShareFromTheShownMenuAsksOnceTheMenuHasGone)
{
    withList([&] {
        addTexts({ "first", "second" });
        auto service = std::make_shared<ModalSharingService>();
        ItemPreviewServices services;
        services.sharingServices = [service](const TolvanCore::Snippet&) {
            return std::vector<std::shared_ptr<SharingService>> { service };
        };
        showHistory(services);
        service->view = view;
        TolvanUI::CollectionViewCell* cell = view->visibleCells().at(1);
        const QPoint card = cell->mapTo(view, cell->rect().center());
        QCoreApplication::postEvent(view,
            new QMouseEvent(QEvent::MouseButtonPress, QPointF(card), view->mapToGlobal(QPointF(card)), Qt::RightButton,
                Qt::RightButton, Qt::NoModifier));
        ASSERT_TRUE(Platform::runEventLoopUntil(
            [&] { return view->contextMenu() && QApplication::activePopupWidget() == view->contextMenu(); }));
        QMenu* menu = view->contextMenu();
        menu->setActiveAction(entry(*menu, "Share"));
        QMenu* share = submenu(*menu, "Share");
        postKey(*menu, Qt::Key_Right);
        ASSERT_TRUE(Platform::runEventLoopUntil([&] { return QApplication::activePopupWidget() == share; }));
        postKey(*share, Qt::Key_Return);
        ASSERT_TRUE(Platform::runEventLoopUntil([&] { return !service->shared.empty(); }));
        EXPECT_TRUE(service->menuGoneFirst);
        EXPECT_EQ(service->sourceWindow.data(), view->window());
        EXPECT_EQ(SharingSourceWindow::current(), QApplication::activeWindow()) << "only while the service runs";
        ASSERT_EQ(service->shared.size(), 1u);
        EXPECT_EQ(service->shared.front().toString(), "second");
    });
}

} // namespace
} // namespace Tolvan
