/*
 * Checks the panel's window: its frame, the resize handle, showing and closing, and who gets the
 * keyboard afterwards. The tests make their own controller inside withStore and move animations
 * along with timebase, so slides and resizes can be looked at half done. With compositor set to
 * false there are no slides, and the effects of showWindow and close can be checked right after
 * the call. The shared log records the order in which the keyboard is taken and handed back, and
 * the saved frame is read from panelDefaults.
 */
#include "PanelTestSupport.h"

#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/MainWindow.h>
#include <TolvanApp/Panel/ResizeHandle.h>

#include <TolvanApp/Panel/ClosedStateManager.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/PanelWindow.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using PanelTesting::PanelTest;

class MainWindowControllerTest : public PanelTest {
protected:
    // Empty when nothing is stored. Callers that want a height fall back to a null QRect, whose
    // height is 0, so a missing frame fails the comparison.
    std::optional<QRect> savedFrame() const
    {
        const auto text = panelDefaults->string(QString::fromLatin1(MainWindow::kFrameAutosaveName));
        return text ? Platform::frameFromString(*text) : std::nullopt;
    }

    static void mouse(QWidget& target, QEvent::Type type, int globalY)
    {
        // The position is given on the screen because the handle moves along with the panel's top
        // edge. The local position is worked out anew for every event, from where the handle is at
        // that moment.
        const QPoint global(target.mapToGlobal(QPoint(5, 0)).x(), globalY);
        // Qt reports the buttons as they are after the event, so a release of the left button
        // carries none.
        QMouseEvent event(type, QPointF(target.mapFromGlobal(global)), QPointF(global),
            Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    }

    // Presses the handle, moves the pointer so that the proposed height is
    // `proposed`, and answers the panel's height while the mouse is down.
    static int dragTo(MainWindowController& controller, int proposed)
    {
        auto* handle = controller.mainView().findChild<ResizeHandle*>();
        const int startY = controller.window().geometry().top() + 5;
        mouse(*handle, QEvent::MouseButtonPress, startY);
        // The bottom edge stays put, so a taller panel means a pointer higher up. From a height of
        // 300, a proposed 340 moves the pointer up by 40 and a proposed 200 moves it down by 100.
        // The button stays down until release is called.
        mouse(*handle, QEvent::MouseMove, startY - (proposed - controller.window().height()));
        return controller.window().height();
    }

    static void release(MainWindowController& controller)
    {
        auto* handle = controller.mainView().findChild<ResizeHandle*>();
        mouse(*handle, QEvent::MouseButtonRelease, controller.window().geometry().top() + 5);
    }

    void showAndSettle(MainWindowController& controller)
    {
        controller.showWindow();
        // Runs the slide to its end, since isVisible becomes true only then when there is a
        // compositor.
        timebase.runUntilIdle();
        ASSERT_TRUE(controller.isVisible.value());
    }
};

TEST_F(MainWindowControllerTest, FirstLaunchIsTheDefaultHeightOnTheScreensBottomEdgeAndSavesIt)
{
    withStore([&] {
        auto controller = makeController();
        // The default height is stored as soon as the controller exists, before the first show.
        EXPECT_EQ(savedFrame().value_or(QRect()).height(), MainWindow::kDefaultHeight);
        showAndSettle(*controller);
        const QRect screen = screenGeometry();
        // QRect's bottom is the last row inside the rectangle, so one is added before the height
        // is taken off. On a screen with rows 0 to 599, a panel 300 high would start at row 300.
        EXPECT_EQ(controller->window().geometry(),
            QRect(screen.x(), screen.bottom() + 1 - MainWindow::kDefaultHeight, screen.width(), MainWindow::kDefaultHeight));
        EXPECT_EQ(controller->mainView().geometry(), QRect(0, 0, screen.width(), MainWindow::kDefaultHeight));
        // Masked because the flags also hold window hints; only the window type is compared.
        EXPECT_EQ(controller->window().windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    });
}

TEST_F(MainWindowControllerTest, ASavedHeightIsRestoredAndNotSavedAgain)
{
    withStore([&] {
        // Has to be stored before the controller is made, because the height is already in place
        // right after construction. The last number of the text is the height.
        panelDefaults->set(QString::fromLatin1(MainWindow::kFrameAutosaveName), QStringLiteral("0 0 800 300"));
        auto controller = makeController();
        EXPECT_EQ(controller->window().height(), 300);
        EXPECT_EQ(panelDefaults->string(QString::fromLatin1(MainWindow::kFrameAutosaveName)), QStringLiteral("0 0 800 300"));
    });
}

// Heights in the three stages of a drag: what the pointer asks for, what the panel shows while the
// button is down, and where it comes to rest.
struct DragCase {
    const char* name;
    int proposed;
    int whileDown;
    int afterRelease;
};

// The limits are 252 and 412. Past them the panel follows with growing resistance: 52 pixels below
// the minimum show as 7 (245), and 100 above the maximum show as 10 (422). Releasing brings it
// back to the nearer limit, while heights within the limits are kept as they are.
const DragCase kDragCases[] = {
    { "below_the_minimum_rubber_bands", 200, 245, 252 },
    { "above_the_maximum_rubber_bands", 512, 422, 412 },
    { "inside_the_limits_follows", 300, 300, 300 },
    { "exactly_the_minimum", 252, 252, 252 },
};

class ResizeDragTest
    : public MainWindowControllerTest
    , public testing::WithParamInterface<DragCase> { };

TEST_P(ResizeDragTest, FollowsWhileDownSettlesInsideTheLimitsAndSaves)
{
    const DragCase& row = GetParam();
    withStore([&] {
        auto controller = makeController();
        showAndSettle(*controller);
        const int bottom = controller->window().geometry().bottom();
        EXPECT_EQ(dragTo(*controller, row.proposed), row.whileDown);
        EXPECT_EQ(controller->window().geometry().bottom(), bottom) << "the panel grows at its top";
        release(*controller);
        // After a drag past a limit the way back is animated, so the final height is read once the
        // animation is over.
        timebase.runUntilIdle();
        EXPECT_EQ(controller->window().height(), row.afterRelease);
        EXPECT_EQ(controller->window().geometry().bottom(), bottom);
        EXPECT_EQ(savedFrame().value_or(QRect()).height(), row.afterRelease);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ResizeDragTest, testing::ValuesIn(kDragCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainWindowControllerTest, DoubleClickAnimatesBackToTheDefaultAndSavesOnlyWhenItMoved)
{
    withStore([&] {
        auto controller = makeController();
        showAndSettle(*controller);
        dragTo(*controller, 300);
        release(*controller);
        timebase.runUntilIdle();
        ASSERT_EQ(controller->window().height(), 300);
        auto* handle = controller->mainView().findChild<ResizeHandle*>();
        const QString key = QString::fromLatin1(MainWindow::kFrameAutosaveName);

        // Removed so that a frame found afterwards must have been stored by the double click and
        // not by the drag before it.
        panelDefaults->remove(key);
        mouse(*handle, QEvent::MouseButtonDblClick, controller->window().geometry().top() + 5);
        EXPECT_TRUE(Platform::isAnimating(controller->window(), Platform::kFrameKey));
        EXPECT_EQ(savedFrame().value_or(QRect()).height(), MainWindow::kDefaultHeight) << "saved with the frame it ends on";
        // The release that belongs to a double click comes while the animation is running. It must
        // not end it early: the panel still reaches the default height.
        mouse(*handle, QEvent::MouseButtonRelease, controller->window().geometry().top() + 5);
        timebase.runUntilIdle();
        EXPECT_EQ(controller->window().height(), MainWindow::kDefaultHeight);

        // At the default height a double click changes and saves nothing;
        // its release runs no end of resize either.
        panelDefaults->remove(key);
        mouse(*handle, QEvent::MouseButtonDblClick, controller->window().geometry().top() + 5);
        mouse(*handle, QEvent::MouseButtonRelease, controller->window().geometry().top() + 5);
        EXPECT_FALSE(Platform::isAnimating(controller->window(), Platform::kFrameKey));
        EXPECT_FALSE(panelDefaults->string(key).has_value());
    });
}

TEST_F(MainWindowControllerTest, WithACompositorIsVisibleFollowsTheEndsOfTheSlides)
{
    withStore([&] {
        auto controller = makeController();
        std::vector<bool> published;
        // Records every published value so that the order can be checked at the end. The
        // subscription is held in a local for as long as the controller is in use.
        auto recording = controller->isVisible.publisher().sink([&](bool value) { published.push_back(value); });

        controller->showWindow();
        // The window is on the screen from the start of the slide, whereas the controller's
        // isVisible waits for the end of it.
        EXPECT_TRUE(controller->window().isVisible());
        timebase.advance(MainWindowController::kSlideInDuration / 2);
        EXPECT_FALSE(controller->isVisible.value()) << "still sliding in";
        // The view slides inside its window: a positive y means it is still partly below its
        // place, and 0 means it has arrived.
        EXPECT_GT(controller->mainView().y(), 0);
        timebase.runUntilIdle();
        EXPECT_TRUE(controller->isVisible.value());
        EXPECT_EQ(controller->mainView().y(), 0);

        controller->close();
        EXPECT_TRUE(controller->isClosing());
        timebase.advance(MainWindowController::kSlideOutDuration / 2);
        // Remembered so that the check below can tell that the slide went on after the second call
        // to close, which must neither undo nor repeat the closing.
        const int halfway = controller->mainView().y();
        controller->close();
        EXPECT_TRUE(controller->isVisible.value()) << "still sliding out";
        // Watching begins with the closing itself, while isVisible is still true, so a copy made
        // during the slide is not missed.
        EXPECT_TRUE(controller->closedStateManager().isWatching());
        timebase.runUntilIdle();
        EXPECT_GT(controller->mainView().y(), halfway);
        EXPECT_FALSE(controller->isVisible.value());
        EXPECT_FALSE(controller->window().isVisible());
        EXPECT_FALSE(controller->isClosing());
        // Hidden, shown, hidden: the second close during the slide adds no further value.
        EXPECT_EQ(published, std::vector<bool>({ false, true, false }));
        // Closing again while hidden does nothing.
        controller->close();
        EXPECT_FALSE(controller->isClosing());
    });
}

TEST_F(MainWindowControllerTest, WithoutACompositorThePanelAppearsAndGoesAtOnceInTheSameOrder)
{
    // No slides means nothing to wait for, so timebase is never advanced here. The published
    // values must still be the same as with a compositor.
    compositor = false;
    withStore([&] {
        auto controller = makeController();
        std::vector<bool> published;
        auto recording = controller->isVisible.publisher().sink([&](bool value) { published.push_back(value); });
        controller->showWindow();
        EXPECT_TRUE(controller->isVisible.value());
        EXPECT_EQ(controller->mainView().y(), 0);
        EXPECT_FALSE(controller->closedStateManager().isWatching()) << "showing stops it";
        controller->close();
        EXPECT_FALSE(controller->isVisible.value());
        EXPECT_FALSE(controller->window().isVisible());
        EXPECT_EQ(published, std::vector<bool>({ false, true, false }));
        EXPECT_EQ(log.front(), "activate");
    });
}

TEST_F(MainWindowControllerTest, ClosingTheActivePanelGivesTheKeyboardBack)
{
    compositor = false;
    withStore([&] {
        auto controller = makeController();
        controller->showWindow();
        // Activation arrives through the event loop. Closing before it would test a panel that
        // never had the keyboard, which takes another path than the one expected here.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return controller->window().isActiveWindow(); }));
        controller->close();
        EXPECT_EQ(log, std::vector<std::string>({ "activate", "deactivate" }));
    });
}

// What takes the keyboard from the panel; none stands for an ordinary window without any dialog.
enum class Dialog { none, applicationModal, windowModal };

struct FocusLossCase {
    const char* name;
    Dialog dialog;
    bool staysOpen;
};

const FocusLossCase kFocusLossCases[] = {
    { "another_window_closes_it", Dialog::none, false },
    { "an_application_modal_dialog_keeps_it", Dialog::applicationModal, true },
    { "a_window_modal_dialog_on_it_keeps_it", Dialog::windowModal, true },
};

class FocusLossTest
    : public MainWindowControllerTest
    , public testing::WithParamInterface<FocusLossCase> { };

TEST_P(FocusLossTest, LosingTheKeyboardClosesThePanelUnlessOurDialogIsUp)
{
    const FocusLossCase& row = GetParam();
    compositor = false;
    withStore([&] {
        auto controller = makeController();
        controller->showWindow();
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return controller->window().isActiveWindow(); }));

        QWidget other;
        // A window modal dialog blocks its parent, so the panel is its parent in that case alone.
        // Being declared after the controller, the dialog is destroyed first and leaves its
        // parent's child list; otherwise the parent would delete an object on the stack.
        QDialog dialog(row.dialog == Dialog::windowModal ? &controller->window() : nullptr);
        QWidget* next = &other;
        if (row.dialog != Dialog::none) {
            dialog.setWindowModality(row.dialog == Dialog::windowModal ? Qt::WindowModal : Qt::ApplicationModal);
            next = &dialog;
        }
        next->show();
        next->activateWindow();
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return next->isActiveWindow(); }));
        // A close that was queued on the loss of the keyboard runs here. Without it, the cases
        // that keep the panel open could pass too early.
        Platform::drainMainQueue();
        EXPECT_EQ(controller->window().isVisible(), row.staysOpen);
        EXPECT_EQ(controller->isVisible.value(), row.staysOpen);
        // Closed without the keyboard: nothing is handed back, but the
        // keyboard is looked for in case it went to no window.
        const std::vector<std::string> expected = row.staysOpen
            ? std::vector<std::string> { "activate" }
            : std::vector<std::string> { "activate", "give focus back if lost" };
        EXPECT_EQ(log, expected);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, FocusLossTest, testing::ValuesIn(kFocusLossCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainWindowControllerTest, APanelHiddenFromElsewhereCountsAsClosed)
{
    compositor = false;
    withStore([&] {
        auto controller = makeController();
        controller->showWindow();
        // The paste hands the keyboard back by hiding our native window.
        controller->window().windowHandle()->hide();
        // The widget itself was never asked to close, yet the controller has to notice and start
        // watching just as after a close of its own.
        EXPECT_FALSE(controller->isVisible.value());
        EXPECT_TRUE(controller->closedStateManager().isWatching());
        controller->showWindow();
        EXPECT_TRUE(controller->isVisible.value());
        // Shown again, it still closes.
        controller->close();
        EXPECT_FALSE(controller->window().isVisible());
        // Asked of the native window as well, because after a hide behind the widget's back the
        // two could disagree about being visible.
        EXPECT_FALSE(controller->window().windowHandle()->isVisible());
    });
}

TEST_F(MainWindowControllerTest, TheWindowAnswersWithTheStoresUndoManagerAndCtrlWCloses)
{
    compositor = false;
    withStore([&] {
        auto controller = makeController();
        EXPECT_EQ(controller->window().undoManager(), undoManager.get());
        controller->showWindow();
        // Qt runs a window's shortcut only while that window is active, so Ctrl+W would do nothing
        // before this.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return controller->window().isActiveWindow(); }));
        QTest::keyClick(&controller->window(), Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(controller->isVisible.value());
    });
}

} // namespace
} // namespace Tolvan
