#pragma once

#include <Platform/KeyEvents.h>
#include <Platform/Scheduler.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {

class X11Keyboard;

// Posts keyboard events through XTest on an X connection of its own (to
// $DISPLAY, made on first use and again after it breaks), so that nothing
// it does disturbs the events of the toolkit's connection. The key for a
// character is looked up with xkbcommon in the keymap read from the server
// on every keystroke.
//
// A spare keycode bound for an unmapped character (UnmappedCharacter::
// BindSpareKeycode) stays bound until kSpareKeycodeHoldTime has passed since
// the last keystroke through a spare keycode, and is then set back to no
// symbol; while it holds, later keystrokes find and reuse it. The receiving
// application translates the keycode only when it gets round to the event,
// reading the keymap as the server has it then, so an immediate restore
// would race it. Each unmapped character gets a keycode of its own for the
// same reason. The restore is skipped when the keycode no longer holds our
// binding (a layout switch replaces the whole keymap), and done at once on
// destruction.
//
// Main thread only: the restore timer runs on `scheduler`.
class KeyEventsImpl final : public KeyEvents {
public:
    static constexpr Duration kSpareKeycodeHoldTime { 3.0 };

    explicit KeyEventsImpl(Scheduler& scheduler = Scheduler::main());
    ~KeyEventsImpl() override;
    KeyEventsImpl(const KeyEventsImpl&) = delete;
    KeyEventsImpl& operator=(const KeyEventsImpl&) = delete;

    // KeyEvents
    bool canPostEvents() const override;
    [[nodiscard]] Status postKeystroke(char32_t character, KeyModifiers modifiers,
        UnmappedCharacter whenUnmapped) override;
    [[nodiscard]] Result<KeyModifiers> heldModifiers() const override;
    [[nodiscard]] Result<bool> isNonModifierKeyHeld() const override;

private:
    struct SpareBinding {
        std::uint8_t keycode { 0 };
        std::uint32_t keysym { 0 };
    };

    [[nodiscard]] Result<X11Keyboard*> keyboard() const;
    [[nodiscard]] Result<KeyPosition> bindSpareKeycode(X11Keyboard& keyboard, char32_t character);
    bool isSpareKeycode(std::uint8_t keycode) const;
    void holdSpareBindings();
    void restoreSpareBindings();

    Scheduler& m_scheduler;
    mutable std::unique_ptr<X11Keyboard> m_keyboard;
    std::vector<SpareBinding> m_spareBindings;
    std::unique_ptr<TimerHandle> m_restoreTimer;
};

} // namespace Platform
