/*
 * Runs key handlers while a given widget is shown. Each factory function wraps its handler in a
 * LocalEventsMonitor for one event mask and gives it to a KeyboardEvents, a child of the view that
 * filters the view's events to start the monitor on show and stop it on hide. The handler's return
 * value is the event to pass on, or nothing once a listed key has matched.
 */
#include <TolvanUI/KeyboardEvents.h>

#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QWidget>

namespace TolvanUI {

namespace EventMask = Platform::EventMask;

// Returns the first entry in list order that fits, so an earlier entry wins over a later one for
// the same press. Code entries compare the key code; the other two kinds compare the first typed
// character, and an event without characters matches neither of them.
std::optional<KeyboardKey> matchKey(const Platform::Event& event, const std::vector<KeyboardKey>& keys,
    EventModifiers required, ModifierMatching matching)
{
    const QString& typed = event.charactersIgnoringModifiers;
    // The modifiers must be equal, not merely contained: an extra one held down prevents the match
    // unless matching is Ignore.
    const bool modifiersMatch = matching == ModifierMatching::Ignore || eventModifiers(event.modifierFlags) == required;
    for (const auto& key : keys) {
        bool matches = false;
        switch (key.kind) {
        case KeyboardKey::Kind::KeyEquivalent:
        case KeyboardKey::Kind::Character:
            matches = !typed.isEmpty() && typed.front() == key.character;
            break;
        case KeyboardKey::Kind::Code:
            matches = event.keyCode == key.code;
            break;
        }
        if (matches && modifiersMatch)
            return key;
    }
    return std::nullopt;
}

KeyboardEvents::KeyboardEvents(QWidget& view, std::unique_ptr<LocalEventsMonitor> monitor)
    : QObject(&view)
    , m_monitor(std::move(monitor))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    view.installEventFilter(this);
    // A view already on screen sends no Show event now, so the monitor has to be started here.
    if (view.isVisible())
        m_monitor->start();
}

bool KeyboardEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parent())
        return false;
    if (event->type() == QEvent::Show)
        m_monitor->start();
    else if (event->type() == QEvent::Hide)
        m_monitor->stop();
    return false;
}

namespace {

KeyboardEvents* attach(QWidget& view, std::uint64_t mask, EventHandler handler)
{
    return new KeyboardEvents(view, std::make_unique<LocalEventsMonitor>(mask, std::move(handler)));
}

} // namespace

KeyboardEvents* onKeyDown(QWidget& view, EventHandler handler)
{
    return attach(view, EventMask::kKeyDown, std::move(handler));
}

KeyboardEvents* onKeyDown(QWidget& view, std::vector<KeyboardKey> keys, EventModifiers required,
    ModifierMatching matching, std::function<void(const KeyboardKey&)> action)
{
    return attach(view, EventMask::kKeyDown,
        [keys = std::move(keys), required, matching, action = std::move(action)](
            const Platform::Event& event) -> std::optional<Platform::Event> {
            const auto key = matchKey(event, keys, required, matching);
            if (!key)
                return event;
            // A matched key is withheld even when there is no action to run.
            if (action)
                action(*key);
            return std::nullopt;
        });
}

KeyboardEvents* onKeyUp(QWidget& view, EventHandler handler)
{
    return attach(view, EventMask::kKeyUp, std::move(handler));
}

KeyboardEvents* onModifierFlagsChanged(QWidget& view, std::function<void(EventModifiers)> action)
{
    return attach(view, EventMask::kFlagsChanged, [action = std::move(action)](const Platform::Event& event) {
        if (action)
            action(eventModifiers(event.modifierFlags));
        return std::optional<Platform::Event>(event);
    });
}

} // namespace TolvanUI
