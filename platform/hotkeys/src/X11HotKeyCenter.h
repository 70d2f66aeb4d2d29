#pragma once

#include <Platform/HotKeyCenter.h>

#include "KeyboardHold.h"
#include "XkbLayout.h"

#include <QObject>

#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <thread>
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
// A hot key that holds type-ahead is grabbed synchronously: its press freezes
// the keyboard in the server, which queues what is typed next until we allow
// it on (releaseTypeAhead, a press that turns out to hold nothing, or the
// limit), and then delivers it to whichever window has the focus by then.
// The connection's events are read on a thread of its own, which also starts
// the limit's clock at the press: a main thread that is busy when the key is
// pressed, or stuck, holds the keyboard no longer than the limit.
//
// Main thread only, except for the reader thread, which only reads events and
// hands them to the main queue; identity type.
class X11HotKeyCenter final : public HotKeyCenter {
public:
    [[nodiscard]] static Result<std::unique_ptr<HotKeyCenter>> connect(const QString& display);
    ~X11HotKeyCenter() override;

    X11HotKeyCenter(const X11HotKeyCenter&) = delete;
    X11HotKeyCenter& operator=(const X11HotKeyCenter&) = delete;

    // HotKeyCenter
    using HotKeyCenter::registerHotKey;
    Status registerHotKey(HotKey hotKey, std::function<void()> action, TypeAhead typeAhead) override;
    void releaseTypeAhead() override;
    void releaseTypeAheadOnFocus(std::uint32_t window) override;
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
        TypeAhead typeAhead { TypeAhead::PassOn };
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
    Status takeGrab(const Grab& grab, TypeAhead typeAhead);
    void releaseGrab(const Grab& grab);
    void refreshGrabs();
    // Tells the reader which presses freeze the keyboard.
    void updateHoldingPresses();

    // The reader thread's loop, until the connection breaks or the
    // destructor wakes it to stop.
    void readEvents();
    void stopReading();
    void thaw(KeyboardHold::End end);
    // On the main thread, in the order the server sent them.
    void handleEvent(const xcb_generic_event_t& event);
    void handleKeyPress(xcb_keycode_t key, std::uint16_t state);
    void handleXkbEvent(const xcb_generic_event_t* event);
    void connectionBroke();

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    std::int32_t m_deviceId;
    std::uint8_t m_xkbEventBase;
    std::unique_ptr<XkbLayout> m_layout;
    ModifierMasks m_masks;
    std::map<HotKey, Registration> m_registrations;
    std::set<xcb_keycode_t> m_heldKeys;
    // An unmapped window of ours that the destructor sends an event to, which
    // wakes the reader to stop.
    xcb_window_t m_wakeWindow { XCB_WINDOW_NONE };
    std::atomic<bool> m_stopping { false };
    // The window whose focus-in lets held keys go on; the reader sees its
    // focus events, selected on our own connection.
    std::atomic<xcb_window_t> m_typeAheadWindow { XCB_WINDOW_NONE };
    // The exact key and modifier state (lock keys included) of every press
    // that a synchronous grab takes; written on the main thread, read by the
    // reader.
    std::mutex m_holdingMutex;
    std::set<std::pair<xcb_keycode_t, std::uint16_t>> m_holdingPresses;
    // Where the reader hands events to the main queue; dropping it drops
    // what was handed over and not yet handled.
    std::unique_ptr<QObject> m_mainContext;
    std::unique_ptr<KeyboardHold> m_hold;
    std::thread m_reader;
};

} // namespace Platform
