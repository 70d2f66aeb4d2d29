/*
 * Turns Qt key, mouse and wheel events into plain Event values. Each converter fills the fields
 * its kind has and leaves the rest at their defaults, so a wheel event keeps click count 0 and a
 * mouse event has no key code. All of them take their flags from modifierBits, but only key events
 * bring the native state that holds Caps Lock.
 */
#include <Platform/Event.h>

#include <Platform/KeyPositions.h>
#include <Platform/ModifierBits.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace Platform {

namespace {

// Keys whose text the stored shortcuts and key matchers compare, as control
// characters; Qt gives them no text once Ctrl or Alt is held.
QString controlCharacter(int key)
{
    switch (key) {
    case Qt::Key_Return:
        return QStringLiteral("\r");
    case Qt::Key_Enter:
        // Keypad Enter gets a character of its own, so a matcher can tell it from Return.
        return QString(QChar(0x03));
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Escape:
        return QString(QChar(0x1b));
    case Qt::Key_Backspace:
        return QString(QChar(0x7f));
    default:
        return {};
    }
}

QString unmodifiedCharacters(const QKeyEvent& event)
{
    const int key = event.key();
    // Below Qt::Key_Escape a key's value is its character code; from there on come the keys
    // without one, of which controlCharacter knows five and gives an empty string for the others.
    if (key <= 0 || key >= Qt::Key_Escape)
        return controlCharacter(key);
    // Qt names letter keys by their capital; Shift alone decides the case.
    const QChar character(key);
    // Ctrl+A arrives as key 0x41 and gives "a", Ctrl+Shift+A gives "A", and Caps Lock changes
    // neither.
    return (event.modifiers() & Qt::ShiftModifier) ? QString(character) : QString(character.toLower());
}

} // namespace

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

Event Event::fromKeyEvent(const QKeyEvent& event, QWindow* window)
{
    Event result;
    // Tests for the release, not the press, because LocalEventMonitors also passes
    // shortcut-override events, which must count as KeyDown.
    result.type = event.type() == QEvent::KeyRelease ? EventType::KeyUp : EventType::KeyDown;
    result.modifierFlags = modifierBits(event.modifiers(), event.nativeModifiers());
    result.keyCode = virtualKeyCodeOfEvdevKey(event.nativeScanCode());
    result.characters = event.text().isEmpty() ? controlCharacter(event.key()) : event.text();
    result.charactersIgnoringModifiers = unmodifiedCharacters(event);
    result.isARepeat = event.isAutoRepeat();
    result.window = window;
    return result;
}

Event Event::flagsChangedFrom(const QKeyEvent& event, QWindow* window)
{
    // Qt 6 already counts a modifier key's own press or release in the
    // event's modifiers, so they are the flags after the change.
    Event result;
    result.type = EventType::FlagsChanged;
    result.modifierFlags = modifierBits(event.modifiers(), event.nativeModifiers());
    result.keyCode = virtualKeyCodeOfEvdevKey(event.nativeScanCode());
    result.window = window;
    return result;
}

std::optional<Event> Event::fromMouseEvent(const QMouseEvent& event, int clickCount, QWindow* window)
{
    // Whatever is not a press becomes a mouse-up, so a double-click event must not come here;
    // LocalEventMonitors::handleMouse answers that kind itself. Buttons other than left and right
    // have no EventType and give nullopt.
    const bool press = event.type() == QEvent::MouseButtonPress;
    Event result;
    if (event.button() == Qt::LeftButton)
        result.type = press ? EventType::LeftMouseDown : EventType::LeftMouseUp;
    else if (event.button() == Qt::RightButton)
        result.type = press ? EventType::RightMouseDown : EventType::RightMouseUp;
    else
        return std::nullopt;
    result.modifierFlags = modifierBits(event.modifiers());
    result.clickCount = clickCount;
    result.windowPosition = event.position();
    result.globalPosition = event.globalPosition();
    result.window = window;
    return result;
}

Event Event::fromWheelEvent(const QWheelEvent& event, QWindow* window)
{
    Event result;
    result.type = EventType::ScrollWheel;
    result.modifierFlags = modifierBits(event.modifiers());
    result.windowPosition = event.position();
    result.globalPosition = event.globalPosition();
    // A common wheel notch of 15 degrees reads 120 here.
    result.angleDelta = event.angleDelta();
    result.pixelDelta = event.pixelDelta();
    result.window = window;
    return result;
}

} // namespace Platform
