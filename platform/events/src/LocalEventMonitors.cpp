#include <Platform/LocalEventMonitors.h>

#include <Platform/MainThreadCheck.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <vector>

namespace Platform {

LocalEventMonitors& LocalEventMonitors::shared()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Lives until the process ends: monitors may be removed by objects that
    // are torn down late, and the filter goes with the application object.
    static auto* instance = new LocalEventMonitors;
    return *instance;
}

LocalEventMonitors::LocalEventMonitors() = default;

LocalEventMonitors::Token LocalEventMonitors::add(std::uint64_t mask, Handler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_filterInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filterInstalled = true;
    }
    const Token token = m_nextToken++;
    m_monitors.emplace(token, std::make_pair(mask, std::move(handler)));
    return token;
}

void LocalEventMonitors::remove(Token token)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_monitors.erase(token);
}

bool LocalEventMonitors::dispatch(const Event& event)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto bit = eventMaskBit(event.type);
    // A handler may add or remove monitors, so the ones to call are chosen first.
    std::vector<Token> matching;
    for (const auto& [token, monitor] : m_monitors) {
        if (monitor.first & bit)
            matching.push_back(token);
    }
    Event current = event;
    for (const auto token : matching) {
        const auto found = m_monitors.find(token);
        if (found == m_monitors.end())
            continue;
        const Handler handler = found->second.second;
        auto passed = handler(current);
        if (!passed)
            return true;
        current = *passed;
    }
    return false;
}

bool LocalEventMonitors::handleKeyPress(const QKeyEvent& event, QWindow* window, bool atShortcutOverride)
{
    const KeyPress press { event.timestamp(), event.key(), event.nativeScanCode() };
    if (m_lastPress == press)
        return m_lastPressSwallowed;
    if (isModifierKey(event.key())) {
        // Modifier keys fire no shortcuts; their press is seen at the window.
        if (atShortcutOverride)
            return false;
        m_lastPress = press;
        m_lastPressSwallowed = dispatch(Event::flagsChangedFrom(event, window));
        return m_lastPressSwallowed;
    }
    m_lastPress = press;
    m_lastPressSwallowed = dispatch(Event::fromKeyEvent(event, window));
    return m_lastPressSwallowed;
}

bool LocalEventMonitors::handleMouse(QObject* watched, QEvent* event)
{
    auto* window = static_cast<QWindow*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto& mouse = *static_cast<QMouseEvent*>(event);
        const int count = m_clicks.registerPress(mouse.button(), mouse.globalPosition(), mouse.timestamp());
        const auto translated = Event::fromMouseEvent(mouse, count, window);
        m_lastMousePressSwallowed = translated && dispatch(*translated);
        return m_lastMousePressSwallowed;
    }
    case QEvent::MouseButtonDblClick:
        // The press before it was already counted and seen.
        return m_lastMousePressSwallowed;
    case QEvent::MouseButtonRelease: {
        const auto translated = Event::fromMouseEvent(*static_cast<QMouseEvent*>(event), m_clicks.lastCount(), window);
        return translated && dispatch(*translated);
    }
    case QEvent::Wheel:
        return dispatch(Event::fromWheelEvent(*static_cast<QWheelEvent*>(event), window));
    default:
        return false;
    }
}

bool LocalEventMonitors::eventFilter(QObject* watched, QEvent* event)
{
    if (m_monitors.empty())
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Sent to the focus object, and on up its parents while ignored.
        auto& key = *static_cast<QKeyEvent*>(event);
        if (!handleKeyPress(key, QGuiApplication::focusWindow(), true))
            return false;
        // Taking the override keeps the key from every shortcut; the press
        // that follows is dropped at the window.
        key.accept();
        return true;
    }
    case QEvent::KeyPress:
        return watched->isWindowType() && handleKeyPress(*static_cast<QKeyEvent*>(event), static_cast<QWindow*>(watched), false);
    case QEvent::KeyRelease: {
        if (!watched->isWindowType())
            return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        auto* window = static_cast<QWindow*>(watched);
        return dispatch(isModifierKey(key.key()) ? Event::flagsChangedFrom(key, window) : Event::fromKeyEvent(key, window));
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
        return watched->isWindowType() && handleMouse(watched, event);
    default:
        return false;
    }
}

} // namespace Platform
