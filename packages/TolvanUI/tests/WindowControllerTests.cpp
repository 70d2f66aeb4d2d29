/*
 * Tests how a window controller presents its window: freely, as a modal window, as a sheet or as a
 * modal sheet. A presentation sets the mode, and close() or the close button ends it with a
 * response. The two modal forms block in a nested loop and return the response, so their tests
 * queue a step beforehand that runs inside the loop and closes. The other two return at once and
 * report through a completion handler, whose responses the fixture can record.
 */
#include <TolvanUI/WindowController.h>

#include <Platform/ModalRun.h>
#include <Platform/Sheet.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace TolvanUI {
namespace {

using Platform::ModalResponse::kStop;

// A controller with a window holding a content view, and a parent window for
// sheets.
class WindowControllerTest : public testing::Test {
protected:
    WindowControllerTest()
    {
        m_parent.resize(600, 400);
        m_parent.show();
        m_controller.setContentViewController(new QLabel(QStringLiteral("Content")));
    }

    // Runs `step` inside the modal loop that the next call starts.
    static void fromInsideTheLoop(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

    // Keeps the responses in the order of the calls, so a test sees both the value and how often
    // the handler ran.
    std::function<void(int)> record() { return [this](int response) { m_responses.push_back(response); }; }

    QWidget m_parent;
    // Declared after m_parent, so the controller is destroyed first and the parent of a sheet
    // outlives it.
    WindowController m_controller { makePlainWindow(StyleMaskBit::Titled | StyleMaskBit::Closable, WindowAnimationBehavior::Default) };
    std::vector<int> m_responses;
};

TEST_F(WindowControllerTest, RunModalReturnsTheResponseOfAButtonsClose)
{
    QPointer<QWidget> content = m_controller.contentViewController();
    fromInsideTheLoop([&] {
        EXPECT_EQ(m_controller.presentationMode(), WindowPresentationMode::ModalWindow);
        EXPECT_TRUE(m_controller.isWindowVisible());
        EXPECT_EQ(m_controller.window()->windowModality(), Qt::ApplicationModal);
        m_controller.close(Platform::ModalResponse::kOK);
    });
    EXPECT_EQ(m_controller.runModal(), Platform::ModalResponse::kOK);
    EXPECT_EQ(m_controller.presentationMode(), WindowPresentationMode::None);
    EXPECT_FALSE(m_controller.isWindowVisible());
    EXPECT_EQ(m_controller.contentViewController(), nullptr);
    // No event loop runs after runModal() returns, so the content's deferred deletion has to be
    // delivered by hand before the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull());
}

TEST_F(WindowControllerTest, TheCloseButtonOfAModalRunReturnsCancel)
{
    fromInsideTheLoop([&] { m_controller.closeButtonAction(); });
    EXPECT_EQ(m_controller.runModal(), Platform::ModalResponse::kCancel);
    EXPECT_EQ(m_controller.presentationMode(), WindowPresentationMode::None);
}

TEST_F(WindowControllerTest, AShownWindowsCompletionRunsOnceWithCancel)
{
    m_controller.showWindow(record());
    EXPECT_EQ(m_controller.presentationMode(), WindowPresentationMode::Window);
    EXPECT_TRUE(m_controller.isWindowVisible());
    m_controller.closeButtonAction();
    // The second press finds the handler already spent, which leaves a single entry.
    m_controller.closeButtonAction();
    EXPECT_EQ(m_responses, (std::vector<int> { 0 }));
    EXPECT_FALSE(m_controller.isWindowVisible());
}

TEST_F(WindowControllerTest, OnlyTheLastCompletionOfTwoShowsRuns)
{
    int first = 0;
    m_controller.showWindow([&](int) { ++first; });
    m_controller.showWindow(record());
    m_controller.close(3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(m_responses, (std::vector<int> { 3 }));
}

TEST_F(WindowControllerTest, ASheetsCompletionGetsThePlainEnding)
{
    ASSERT_TRUE(m_controller.beginSheet(m_parent, record()));
    EXPECT_EQ(m_controller.presentationMode(), WindowPresentationMode::Sheet);
    EXPECT_EQ(m_controller.presentationWindow(), &m_parent);
    EXPECT_EQ(Platform::attachedSheet(m_parent), m_controller.window());
    EXPECT_EQ(m_controller.window()->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(m_controller.hasCompletionHandler());
    // The 1 does not get through: the handler of a plain sheet receives kStop, while a modal sheet
    // returns the value given to close().
    m_controller.close(1);
    EXPECT_EQ(m_responses, (std::vector<int> { kStop }));
    EXPECT_EQ(m_controller.presentationMode(), WindowPresentationMode::None);
    EXPECT_EQ(m_controller.presentationWindow(), nullptr);
    EXPECT_EQ(Platform::attachedSheet(m_parent), nullptr);
    EXPECT_TRUE(m_controller.window()->isWindow());
}

TEST_F(WindowControllerTest, AModalSheetReturnsTheCloseResponse)
{
    fromInsideTheLoop([&] {
        EXPECT_EQ(m_controller.presentationMode(), WindowPresentationMode::ModalSheet);
        EXPECT_EQ(Platform::attachedSheet(m_parent), m_controller.window());
        m_controller.close(5);
    });
    EXPECT_EQ(m_controller.runModalSheet(m_parent), 5);
    EXPECT_EQ(Platform::attachedSheet(m_parent), nullptr);
    // The nested loop has been left as well; a depth above 0 would mean a modal run still open.
    EXPECT_EQ(Platform::modalRunDepth(), 0);
}

TEST_F(WindowControllerTest, ASecondSheetOnTheSameParentIsRefused)
{
    WindowController other;
    ASSERT_TRUE(m_controller.beginSheet(m_parent));
    EXPECT_FALSE(other.beginSheet(m_parent));
    EXPECT_EQ(other.presentationMode(), WindowPresentationMode::None);
    // A refused modal sheet must return without entering its loop, since nothing here would end
    // it.
    EXPECT_EQ(other.runModalSheet(m_parent), Platform::ModalResponse::kCancel);
    m_controller.close(0);
}

TEST(WindowControllerLoadingTest, VisibilityNeverLoadsAndTheDefaultWindowIsPlain)
{
    auto* controller = WindowController::instantiate();
    // Asked before window(), because window() is what loads it: the two checks show that neither
    // question creates a window.
    EXPECT_FALSE(controller->isWindowVisible());
    EXPECT_FALSE(controller->isWindowLoaded());
    Window* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->styleMask(), StyleMaskBit::Titled | StyleMaskBit::Closable | StyleMaskBit::Miniaturizable);
    EXPECT_FALSE(window->titlebarAppearsTransparent());
    delete controller;
}

TEST(WindowControllerLoadingTest, AWindowAssignedLaterIsClosedByItsButton)
{
    WindowController controller;
    controller.setWindow(new Window);
    std::vector<int> responses;
    controller.showWindow([&](int response) { responses.push_back(response); });
    // A window assigned afterwards replaces the first and is wired the same way.
    QPointer<Window> replaced = controller.window();
    controller.setWindow(new Window);
    // Both handlers write to one vector, so a single 0 shows that neither replacing the window nor
    // showing again ran the first one.
    controller.showWindow([&](int response) { responses.push_back(response); });
    controller.closeButtonAction();
    EXPECT_EQ(responses, (std::vector<int> { 0 }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(replaced.isNull());
}

// Loads no window, as a controller whose interface failed to load.
class WindowlessController final : public WindowController {
protected:
    void loadWindow() override { }
};

// The DeathTest suffix makes GoogleTest run this suite before the others; each statement runs in a
// child process whose error output must match the message.
TEST(WindowControllerDeathTest, PresentingWithoutAWindowStops)
{
    QWidget parent;
    EXPECT_DEATH(WindowlessController().runModal(), "WindowController doesn't have a window");
    EXPECT_DEATH((void)WindowlessController().beginSheet(parent), "WindowController doesn't have a window");
    EXPECT_DEATH(WindowlessController().runModalSheet(parent), "WindowController doesn't have a window");
    // A window set to null explicitly is not replaced by the default one that a plain controller
    // otherwise loads, so this stops too.
    EXPECT_DEATH(
        {
            WindowController controller;
            controller.setWindow(nullptr);
            controller.runModal();
        },
        "WindowController doesn't have a window");
}

TEST_F(WindowControllerTest, ViewsReachTheControllerOfTheirWindowWhileItHoldsIt)
{
    QWidget* content = m_controller.contentViewController();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(WindowController::of(*content->window()), &m_controller);
    QWidget stray;
    EXPECT_EQ(WindowController::of(stray), nullptr);

    QPointer<Window> former = m_controller.window();
    m_controller.setWindow(makePlainWindow(StyleMaskBit::Titled, WindowAnimationBehavior::Default));
    // The replaced window is still alive here, its deletion deferred, so the controller must have
    // let go of it at the replacement and not at its destruction.
    ASSERT_FALSE(former.isNull());
    EXPECT_EQ(WindowController::of(*former), nullptr);
    EXPECT_EQ(WindowController::of(*m_controller.window()), &m_controller);
}

} // namespace
} // namespace TolvanUI
