#pragma once

#include <Platform/HotKeyCenter.h>

#include "XkbLayout.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <map>
#include <set>
#include <vector>

namespace Platform {

// Hot keys as passive key grabs on the root window of a connection of our
// own. Qt's connection is left alone: extension event selections made on it
// reach Qt's handlers twice, and a clash answer (BadAccess) would land in
// Qt's error handler instead of with the caller.
//
// A hot key is one grab per combination of Caps Lock and Num Lock, because
// the server matches grabs against the full modifier state. Another client's
// grab of any of them refuses the registration, and the combinations already
// taken are released again. Auto-repeat is made detectable, so a held key
// repeats as presses without releases and runs its action once.
//
// Main thread only; identity type.
class X11HotKeyCenter final : public HotKeyCenter {
public:
    [[nodiscard]] static Result<std::unique_ptr<HotKeyCenter>> connect(const QString& display);
    ~X11HotKeyCenter() override;

    X11HotKeyCenter(const X11HotKeyCenter&) = delete;
    X11HotKeyCenter& operator=(const X11HotKeyCenter&) = delete;

    // HotKeyCenter
    Status registerHotKey(HotKey hotKey, std::function<void()> action) override;
    void unregisterHotKey(HotKey hotKey) override;
    bool isTakenByAnotherClient(HotKey hotKey) override;
    QString keyCharacters(std::int64_t keyCode) const override;
    std::optional<std::int64_t> keyCode(std::uint32_t nativeKeyCode) const override;

private:
    struct Grab {
        xcb_keycode_t keyCode { 0 };
        std::uint16_t modifiers { 0 };
        bool operator==(const Grab&) const = default;
    };
    struct Registration {
        Grab grab;
        std::function<void()> action;
    };
    // The real modifiers the keymap puts the named modifiers on.
    struct ModifierMasks {
        std::uint16_t alt { XCB_MOD_MASK_1 };
        std::uint16_t super { XCB_MOD_MASK_4 };
        std::uint16_t numLock { XCB_MOD_MASK_2 };
    };

    X11HotKeyCenter(xcb_connection_t* connection, xcb_window_t root, std::int32_t deviceId, std::uint8_t xkbEventBase);

    Status setUp();
    void reloadKeymap();
    ModifierMasks readModifierMasks() const;
    Result<Grab> grabFor(HotKey identity) const;
    std::vector<std::uint16_t> lockCombinations() const;
    Status takeGrab(const Grab& grab);
    void releaseGrab(const Grab& grab);
    void refreshGrabs();

    void readEvents();
    // Replies read by xcb may have queued events without the socket turning
    // readable again, so every round trip is followed by a read.
    void scheduleRead();
    void handleKeyPress(xcb_keycode_t key, std::uint16_t state);
    void handleXkbEvent(const xcb_generic_event_t* event);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    std::int32_t m_deviceId;
    std::uint8_t m_xkbEventBase;
    std::unique_ptr<XkbLayout> m_layout;
    ModifierMasks m_masks;
    std::map<HotKey, Registration> m_registrations;
    std::set<xcb_keycode_t> m_heldKeys;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace Platform
