#include "SettingsTestSupport.h"

#include <TolvanApp/Settings/SettingsWindowController.h>
#include <TolvanApp/Settings/SettingsWindows.h>
#include <TolvanApp/Settings/SidebarView.h>

#include <TolvanUI/Window.h>

#include <Platform/PassthroughSubject.h>

#include <ManualAnimationTimebase.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace Tolvan {
namespace {

// A pane that counts the views it makes, with a badge the test sets and
// announces.
class CountingPane final : public SettingsPane {
public:
    CountingPane(SettingsPaneID id, QString title, int viewHeight = 200)
        : m_id(id)
        , m_title(std::move(title))
        , m_viewHeight(viewHeight)
    {
    }

    SettingsPaneID id() const override { return m_id; }
    SidebarItem sidebarItem() const override { return { m_id, "gearshape", m_title, hasBadge }; }
    Platform::Publisher<SidebarItem> sidebarItemPublisher() const override { return changes.publisher(); }
    QWidget* makeView() override
    {
        ++madeViews;
        auto* view = new QLabel(m_title);
        view->setFixedHeight(m_viewHeight);
        return view;
    }

    void setBadge(bool badge)
    {
        hasBadge = badge;
        changes.send(sidebarItem());
    }

    bool hasBadge { false };
    int madeViews { 0 };
    mutable Platform::PassthroughSubject<SidebarItem> changes;

private:
    SettingsPaneID m_id;
    QString m_title;
    int m_viewHeight;
};

// The three panes in window order, kept by pointer while the window owns them.
struct Panes {
    CountingPane* general { nullptr };
    CountingPane* shortcuts { nullptr };
    CountingPane* rules { nullptr };
};

SettingsWindowController* makeWindow(Panes& panes, int generalHeight = 200)
{
    std::vector<std::unique_ptr<SettingsPane>> list;
    list.push_back(std::make_unique<CountingPane>(SettingsPaneID::General, "General", generalHeight));
    list.push_back(std::make_unique<CountingPane>(SettingsPaneID::Shortcuts, "Shortcuts"));
    list.push_back(std::make_unique<CountingPane>(SettingsPaneID::Rules, "Rules"));
    panes.general = static_cast<CountingPane*>(list[0].get());
    panes.shortcuts = static_cast<CountingPane*>(list[1].get());
    panes.rules = static_cast<CountingPane*>(list[2].get());
    return new SettingsWindowController(std::make_unique<SettingsViewModel>(std::move(list), [](const QUrl&) { }));
}

SettingsWindowController* settings(const SingleWindowSlot& slot)
{
    return static_cast<SettingsWindowController*>(slot.controller());
}

void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(SettingsWindowTest, ASecondOpenRaisesTheSameWindowAndAfterCloseANewOneStartsCentredOnGeneral)
{
    Panes panes;
    int made = 0;
    SingleWindowSlot slot([&]() -> TolvanUI::WindowController* {
        ++made;
        return makeWindow(panes);
    });
    slot.show();
    SettingsWindowController* first = settings(slot);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->window()->windowTitle(), "Settings");
    EXPECT_EQ(first->window()->size(), QSize(SettingsWindowController::kWidth, SettingsWindowController::kMinimumHeight));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((first->window()->frameGeometry().center() - centre).manhattanLength(), 2);

    first->window()->move(5, 5);
    const QPoint moved = first->window()->pos();
    first->sidebarView()->list()->setCurrentRow(2);
    EXPECT_EQ(first->paneContainer()->titleBand()->titleLabel()->text(), "Rules");

    slot.show();
    EXPECT_EQ(settings(slot), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first->window()->pos(), moved);
    SettingsPane* kept = first->viewModel().selectedPane().value();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id(), SettingsPaneID::Rules);

    first->performClose();
    deleteClosedWindows();
    EXPECT_EQ(slot.controller(), nullptr);

    slot.show();
    SettingsWindowController* second = settings(slot);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(made, 2);
    SettingsPane* shown = second->viewModel().selectedPane().value();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->id(), SettingsPaneID::General);
    EXPECT_EQ(second->paneContainer()->titleBand()->titleLabel()->text(), "General");
    EXPECT_LE((second->window()->frameGeometry().center() - centre).manhattanLength(), 2);
}

TEST(SettingsWindowTest, ABadgeChangeRebuildsTheEntriesButNotTheShownPane)
{
    Panes panes;
    std::unique_ptr<SettingsWindowController> window(makeWindow(panes));
    // Besides the views shown, the window made one of each pane to measure it.
    const int generalMade = panes.general->madeViews;
    const int shortcutsMade = panes.shortcuts->madeViews;
    SidebarView* sidebar = window->sidebarView();
    EXPECT_FALSE(sidebar->rowHasBadge(0));

    panes.general->setBadge(true);
    EXPECT_TRUE(sidebar->rowHasBadge(0));
    EXPECT_EQ(panes.general->madeViews, generalMade);
    EXPECT_EQ(window->viewModel().sidebarViewModel().selectedItem().value()->hasBadge, true);
    EXPECT_EQ(sidebar->list()->currentRow(), 0);

    // Switching builds the pane's view anew each time.
    sidebar->list()->setCurrentRow(1);
    sidebar->list()->setCurrentRow(0);
    EXPECT_EQ(panes.shortcuts->madeViews, shortcutsMade + 1);
    EXPECT_EQ(panes.general->madeViews, generalMade + 1);
}

TEST(SettingsWindowTest, TheHelpEntryIsDimmedWhileTheWindowIsInactive)
{
    Panes panes;
    std::unique_ptr<SettingsWindowController> window(makeWindow(panes));
    EXPECT_DOUBLE_EQ(window->sidebarView()->helpOpacity(), 0.4);
}

TEST(SettingsWindowTest, TheBandFollowsTheOffsetOnTheManualClock)
{
    Platform::ManualAnimationTimebase timebase;
    Panes panes;
    std::unique_ptr<SettingsWindowController> window(makeWindow(panes, 1500));
    window->window()->show();
    // A pane taller than the screen holds scrolls in a window that the
    // screen holds.
    EXPECT_LE(window->window()->frameGeometry().height(), window->window()->screen()->availableGeometry().height());
    PaneContainer* container = window->paneContainer();
    SettingsTitleBand* band = container->titleBand();
    QScrollBar* scroll = container->scrollArea()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 100);
    EXPECT_EQ(band->visibility(), 0.0);

    scroll->setValue(60);
    EXPECT_EQ(band->visibility(), 0.0);
    timebase.advance(0.05);
    EXPECT_GT(band->visibility(), 0.0);
    EXPECT_LT(band->visibility(), 1.0);
    timebase.advance(0.15);
    EXPECT_EQ(band->visibility(), 1.0);

    scroll->setValue(0);
    timebase.runUntilIdle();
    EXPECT_EQ(band->visibility(), 0.0);

    // A pane shown while scrolled takes the band from its own offset at once.
    scroll->setValue(80);
    timebase.runUntilIdle();
    window->sidebarView()->list()->setCurrentRow(2);
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(band->visibility(), 0.0);
}

// The real panes, over the fixture's fakes, on a screen with room for them
// (the default offscreen screen is 800 × 600).
class SettingsWindowFitTest : public SettingsTesting::SettingsFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::primaryScreen()->availableGeometry().height() < 800)
            GTEST_SKIP() << "needs a screen 800 high: run by TolvanApp.SettingsOnALargeScreen";
    }
};

TEST_F(SettingsWindowFitTest, EveryPaneShowsWholeWithOneTrailingMargin)
{
    SettingsWindowController controller(environment);
    QWidget* window = controller.window();
    window->show();
    const QStringList titles { "General", "Shortcuts", "Rules" };
    for (int row = 0; row < titles.size(); ++row) {
        controller.sidebarView()->list()->setCurrentRow(row);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        PaneContainer* container = controller.paneContainer();
        ASSERT_EQ(container->titleBand()->titleLabel()->text(), titles[row]);
        QWidget* view = container->paneView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(container->scrollArea()->verticalScrollBar()->maximum(), 0) << titles[row].toStdString();
        EXPECT_GE(view->width(), view->minimumSizeHint().width()) << titles[row].toStdString();
        EXPECT_EQ(view->mapTo(window, QPoint(view->width(), 0)).x(),
            SettingsWindowController::kWidth - PaneContainer::kPaneMargin)
            << titles[row].toStdString();
    }
}

using TopLevelSettingsWindowTest = SettingsTesting::SettingsFixture;

TEST_F(TopLevelSettingsWindowTest, TakesItsControllerWithItWhenClosed)
{
    std::unique_ptr<QWidget> owned = makeSettingsTopLevelWindow(environment);
    QPointer<QWidget> window = owned.release();
    QPointer<SettingsWindowController> controller = window->findChild<SettingsWindowController*>();
    ASSERT_NE(controller, nullptr);
    window->show();
    window->close();
    deleteClosedWindows();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(controller.isNull());
}

} // namespace
} // namespace Tolvan
