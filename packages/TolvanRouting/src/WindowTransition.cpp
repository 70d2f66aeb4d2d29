#include <TolvanRouting/WindowTransition.h>

#include <Platform/MainThreadCheck.h>

#include <QCloseEvent>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace TolvanRouting {

namespace {

std::unique_ptr<QWidget> makeWindow()
{
    auto window = std::make_unique<QWidget>(nullptr,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowMaximizeButtonHint);
    window->setGeometry(QRect(0, 0, 0, 0));
    return window;
}

} // namespace

WindowTransition::WindowTransition()
    : WindowTransition(makeWindow())
{
}

WindowTransition::WindowTransition(std::unique_ptr<QWidget> window)
    : m_window(std::move(window))
{
    Q_ASSERT_X(m_window && m_window->parentWidget() == nullptr, "WindowTransition", "needs a top-level window");
    // Closing only hides the window, so the same window serves every opening.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (m_window->layout() == nullptr) {
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    m_window->installEventFilter(this);
}

WindowTransition::~WindowTransition()
{
    m_window->removeEventFilter(this);
}

void WindowTransition::setOnPresented(std::function<void(QWidget& window)> onPresented)
{
    m_onPresented = std::move(onPresented);
}

void WindowTransition::setOnDismissed(std::function<void()> onDismissed)
{
    m_onDismissed = std::move(onDismissed);
}

void WindowTransition::open(QWidget* viewController, QWidget*, Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (viewController == nullptr) {
        m_logger->error("Asked to open no view controller; the window stays as it is");
        return;
    }
    setContent(viewController);
    m_isPresenting = true;
    m_window->adjustSize();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();

    const QPointer<WindowTransition> self(this);
    if (auto onPresented = m_onPresented)
        onPresented(*m_window);
    if (self && completion)
        completion();
}

void WindowTransition::close(QWidget*, Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Hiding sends no close event, so the user-close path does not run too.
    m_window->hide();
    const QPointer<WindowTransition> self(this);
    if (completion)
        completion();
    if (self)
        dismissed();
}

bool WindowTransition::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window.get() || event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    // The window decides first; only a close it accepts ends the opening.
    // The event is then handled, so the window does not see it twice.
    const QPointer<QWidget> window(m_window.get());
    watched->event(event);
    if (window && event->isAccepted())
        dismissed();
    return true;
}

void WindowTransition::dismissed()
{
    if (!m_isPresenting)
        return;
    m_isPresenting = false;
    removeContent();
    if (auto onDismissed = m_onDismissed)
        onDismissed();
}

void WindowTransition::setContent(QWidget* viewController)
{
    if (m_content == viewController)
        return;
    removeContent();
    m_content = viewController;
    m_window->layout()->addWidget(viewController);
    viewController->show();
    if (!viewController->windowTitle().isEmpty())
        m_window->setWindowTitle(viewController->windowTitle());
}

void WindowTransition::removeContent()
{
    QWidget* content = std::exchange(m_content, nullptr);
    if (content == nullptr)
        return;
    content->hide();
    m_window->layout()->removeWidget(content);
    content->setParent(nullptr);
    // Later, not now: the content may be the very widget whose button or
    // handler asked for the close, and it is still on the call stack.
    content->deleteLater();
}

} // namespace TolvanRouting
