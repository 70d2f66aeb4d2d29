#include <Platform/WindowPresentation.h>

#include <Platform/MainThreadCheck.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace Platform {

namespace {

constexpr const char* kMoveFilterName = "tolvanMoveByBackground";

class CloseRequestFilter final : public QObject {
public:
    CloseRequestFilter(QWidget& window, std::function<void()> handler)
        : QObject(&window)
        , m_handler(std::move(handler))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Requests from the window manager arrive as spontaneous close
        // events; a close from code (QWidget::close, QWindow::close) is not
        // one and goes through.
        if (watched != parent() || event->type() != QEvent::Close || !event->spontaneous())
            return false;
        event->ignore();
        // Qt is still inside the window's own close here, and a close from
        // code made now would be taken as part of it and dropped, leaving a
        // window Qt counts as shown but the server no longer has. The handler
        // runs once this event is over, so whatever it closes really closes;
        // it is dropped with the window.
        if (m_handler)
            QMetaObject::invokeMethod(this, [this] { m_handler(); }, Qt::QueuedConnection);
        return true;
    }

private:
    std::function<void()> m_handler;
};

class MoveByBackgroundFilter final : public QObject {
public:
    explicit MoveByBackgroundFilter(QWidget& window)
        : QObject(&window)
    {
        setObjectName(QString::fromLatin1(kMoveFilterName));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Presses that no child took climb to the window itself.
        if (watched != parent() || event->type() != QEvent::MouseButtonPress)
            return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        auto* handle = static_cast<QWidget*>(watched)->windowHandle();
        return handle && handle->startSystemMove();
    }
};

MoveByBackgroundFilter* moveFilter(const QWidget& window)
{
    for (auto* child : window.children()) {
        if (child->objectName() == QLatin1String(kMoveFilterName))
            return dynamic_cast<MoveByBackgroundFilter*>(child);
    }
    return nullptr;
}

} // namespace

void showWithoutActivating(QWidget& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.show();
}

void showAndActivate(QWidget& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
    // A minimized window counts as shown and is unmapped: showing, raising
    // and asking for the focus would all leave it an icon. Leaving the
    // minimized state maps it again; a maximized one stays maximized.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

void centerOnScreen(QWidget& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QObject* redirectCloseRequests(QWidget& window, std::function<void()> handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return new CloseRequestFilter(window, std::move(handler));
}

void setMovableByBackground(QWidget& window, bool movable)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* existing = moveFilter(window);
    if (movable && !existing)
        new MoveByBackgroundFilter(window);
    else if (!movable)
        delete existing;
}

bool isMovableByBackground(const QWidget& window) { return moveFilter(window) != nullptr; }

} // namespace Platform
