/*
 * Follows a window transition through opening, replacing, closing and destruction, using real
 * widgets. The fixture counts the presented and dismissed callbacks, so a test can tell one
 * dismissal from none or two. Removed content is deleted later rather than at once, so tests run
 * the deferred deletes by hand before they check that a widget is gone. Guarded pointers observe
 * widgets that may be deleted, while raw ones are used where the widget is expected to live.
 */
#include <TolvanRouting/WindowTransition.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace TolvanRouting {
namespace {

// Runs what deleteLater left for the event loop.
void runDeferredDeletes()
{
    // Deferred deletes are asked for by type because no event loop runs in these tests to deliver
    // them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts what a transition reports.
class WindowTransitionTest : public testing::Test {
protected:
    void SetUp() override { watch(m_transition); }

    // The callbacks capture the fixture, so a watched transition must not call them after the
    // fixture is gone. Transitions local to a test end before it.
    void watch(WindowTransition& transition)
    {
        transition.setOnPresented([this](QWidget& window) { m_presentedWindows.push_back(&window); });
        transition.setOnDismissed([this] { ++m_dismissals; });
    }

    // After opening, the window owns the returned widget. The pointer dangles once the content has
    // been removed and the deferred deletes have run.
    QWidget* openNewContent(WindowTransition& transition, const QString& title = QString())
    {
        auto* content = new QWidget;
        content->setWindowTitle(title);
        transition.open(content, nullptr);
        return content;
    }

    // Destroyed after the list and counter that its callbacks write to. This works because its
    // destructor removes the event filter before the window goes, so no dismissal is reported
    // then.
    WindowTransition m_transition;
    std::vector<QWidget*> m_presentedWindows;
    int m_dismissals = 0;
};

TEST_F(WindowTransitionTest, OpeningShowsTheContentInItsOwnWindowInFront)
{
    int completions = 0;
    auto* content = new QWidget;
    content->setWindowTitle("Settings");

    // A null presenting widget is fine here, since this transition does not use it.
    m_transition.open(content, nullptr, [&] { ++completions; });

    QWidget& window = m_transition.window();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(content->parentWidget(), &window);
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(m_transition.contentViewController(), content);
    // The title was copied from the content during opening; content with an empty title would
    // leave the window's title unchanged.
    EXPECT_EQ(window.windowTitle(), "Settings");
    EXPECT_EQ(m_presentedWindows, std::vector<QWidget*> { &window });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m_dismissals, 0);
    EXPECT_TRUE(m_transition.isAnimated());

    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
}

// The ways an opening ends; each must dismiss it exactly once.
struct DismissalCase {
    const char* name;
    std::function<void(WindowTransition&)> dismiss;
};

void PrintTo(const DismissalCase& row, std::ostream* out) { *out << row.name; }

class WindowDismissalTest : public WindowTransitionTest, public testing::WithParamInterface<DismissalCase> {};

TEST_P(WindowDismissalTest, ClearsTheContentHidesTheWindowAndReportsOnce)
{
    // Guarded, because the content is expected to be deleted before the test ends.
    const QPointer<QWidget> content = openNewContent(m_transition);
    const QPointer<QWidget> window = &m_transition.window();

    GetParam().dismiss(m_transition);

    EXPECT_EQ(m_dismissals, 1);
    EXPECT_EQ(m_transition.contentViewController(), nullptr);
    ASSERT_FALSE(window.isNull()) << "closing hides the window, never deletes it";
    EXPECT_FALSE(m_transition.window().isVisible());
    runDeferredDeletes();
    EXPECT_TRUE(content.isNull()) << "the removed content is deleted";

    // Every later way of closing finds nothing left to dismiss.
    m_transition.window().close();
    // The window is already hidden and the opening already ended, so dismissed() returns early and
    // the count stays at 1.
    m_transition.close(nullptr);
    EXPECT_EQ(m_dismissals, 1);
}

// The first two rows send the window a close event, which the transition's event filter turns into
// a dismissal. The third hides the window without such an event and dismisses directly, so neither
// path may run on top of the other.
const DismissalCase kDismissals[] = {
    // What the window manager's close button does: the platform window closes.
    { "close_button", [](WindowTransition& transition) { transition.window().windowHandle()->close(); } },
    { "widget_close_by_code", [](WindowTransition& transition) { transition.window().close(); } },
    { "transition_close", [](WindowTransition& transition) { transition.close(nullptr); } },
};
INSTANTIATE_TEST_SUITE_P(Cases, WindowDismissalTest, testing::ValuesIn(kDismissals),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowTransitionTest, ClosingByCodeCallsTheCompletionWhileTheContentIsStillThere)
{
    QWidget* content = openNewContent(m_transition);
    std::vector<std::string> steps;
    // Replaces the counting callback set by the fixture, so m_dismissals does not move in this
    // test.
    m_transition.setOnDismissed([&] {
        steps.push_back(m_transition.contentViewController() == nullptr ? "dismissed, content removed"
                                                                         : "dismissed, content still set");
    });

    // The completion runs between hiding the window and removing the content, so a caller can
    // still read the content from it. The dismissal callback comes last and finds none.
    m_transition.close(nullptr, [&] {
        steps.push_back(m_transition.window().isVisible() ? "completion, window visible" : "completion, window hidden");
        steps.push_back(m_transition.contentViewController() == content ? "completion, content still set"
                                                                        : "completion, content removed");
    });

    EXPECT_EQ(steps, (std::vector<std::string> { "completion, window hidden", "completion, content still set",
                         "dismissed, content removed" }));
}

TEST_F(WindowTransitionTest, ReopeningShowsTheSameWindowWithTheNewContent)
{
    const QPointer<QWidget> first = openNewContent(m_transition, "First");
    // Ends the first opening, which accounts for the single dismissal expected below although
    // there are two openings.
    m_transition.window().close();
    QWidget* second = openNewContent(m_transition, "Second");
    runDeferredDeletes();

    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(m_transition.contentViewController(), second);
    EXPECT_EQ(second->parentWidget(), &m_transition.window());
    EXPECT_TRUE(m_transition.window().isVisible());
    EXPECT_EQ(m_transition.window().windowTitle(), "Second");
    EXPECT_EQ(m_presentedWindows, (std::vector<QWidget*> { &m_transition.window(), &m_transition.window() }));
    EXPECT_EQ(m_dismissals, 1);
}

TEST_F(WindowTransitionTest, OpeningOverAnOpeningReplacesTheContentWithoutDismissing)
{
    const QPointer<QWidget> first = openNewContent(m_transition);
    // Replacing goes through setContent(), which removes the first widget without calling
    // dismissed(). The opening counts as still running, so the dismissals stay at 0 until the
    // close below makes them 1.
    QWidget* second = openNewContent(m_transition);
    runDeferredDeletes();

    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(m_transition.contentViewController(), second);
    EXPECT_EQ(m_dismissals, 0);

    m_transition.close(nullptr);
    EXPECT_EQ(m_dismissals, 1);
}

TEST_F(WindowTransitionTest, OpeningTheShownContentAgainKeepsIt)
{
    QWidget* content = openNewContent(m_transition);
    // The same pointer makes setContent() return early. Without that, the widget would be queued
    // for deletion and then put back, and the deferred deletes below would destroy the content on
    // show.
    m_transition.open(content, nullptr);
    runDeferredDeletes();

    EXPECT_EQ(m_transition.contentViewController(), content);
    EXPECT_TRUE(content->isVisible());
    // Keeping the content does not skip the presented callback, which runs for both openings.
    EXPECT_EQ(m_presentedWindows.size(), 2u);
}

TEST_F(WindowTransitionTest, ContentMayCloseItsOwnWindowFromItsButton)
{
    auto* content = new QWidget;
    auto* button = new QPushButton("Done", content);
    // With the content as context object, the connection ends when the content is deleted.
    QObject::connect(button, &QPushButton::clicked, content, [this] { m_transition.close(nullptr); });
    m_transition.open(content, nullptr);
    const QPointer<QWidget> guard = content;

    // The click runs its handler before returning, so the close, the dismissal and the content's
    // removal all happen inside the button's own call. Deleting the content at once would destroy
    // the button while that call is still running.
    button->click();

    EXPECT_EQ(m_dismissals, 1);
    EXPECT_FALSE(guard.isNull()) << "the content outlives its own click handler";
    runDeferredDeletes();
    EXPECT_TRUE(guard.isNull());
}

// A window whose owner vetoes closing, as a window with unsaved input does.
class RefusingWindow : public QWidget {
protected:
    // An ignored event is no longer accepted, and the event filter dismisses only after an
    // accepted one.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST_F(WindowTransitionTest, AClosingTheWindowRefusesDismissesNothing)
{
    // The fixture's own transition is never opened here, so the counter moves only for this one.
    WindowTransition transition(std::make_unique<RefusingWindow>());
    watch(transition);
    QWidget* content = openNewContent(transition);

    // Tries both the platform window and the widget, since each leads to the close event that this
    // window refuses.
    transition.window().windowHandle()->close();
    transition.window().close();

    EXPECT_EQ(m_dismissals, 0);
    EXPECT_TRUE(transition.window().isVisible());
    EXPECT_EQ(transition.contentViewController(), content);

    // Hiding sends no close event, so the window has no chance to refuse and the dismissal goes
    // through.
    transition.close(nullptr);
    EXPECT_EQ(m_dismissals, 1);
}

TEST_F(WindowTransitionTest, AGivenWindowIsUsedAndSurvivesClosing)
{
    auto ownWindow = std::make_unique<QWidget>();
    // Set on purpose so that the constructor has to clear it. Otherwise closing would make Qt
    // delete a window that the transition's unique_ptr still owns.
    ownWindow->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* window = ownWindow.get();
    WindowTransition transition(std::move(ownWindow));
    watch(transition);

    QWidget* content = openNewContent(transition);
    EXPECT_EQ(&transition.window(), window);
    EXPECT_EQ(content->parentWidget(), window);

    const QPointer<QWidget> guard = window;
    window->close();
    // Gives a deletion queued by the close the chance to happen before the guard is read.
    runDeferredDeletes();
    EXPECT_FALSE(guard.isNull());
    EXPECT_EQ(m_dismissals, 1);
}

TEST_F(WindowTransitionTest, EndingTheTransitionDeletesItsWindowAndContent)
{
    auto transition = std::make_unique<WindowTransition>();
    const QPointer<QWidget> content = openNewContent(*transition);
    const QPointer<QWidget> window = &transition->window();

    // The content is a child of the window and is deleted with it at once, so no deferred deletes
    // need to run before the checks.
    transition.reset();

    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(content.isNull());
}

} // namespace
} // namespace TolvanRouting
