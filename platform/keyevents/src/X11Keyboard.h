#pragma once

#include <Platform/Result.h>

#include "CoreKeyboardMapping.h"
#include "HeldModifiers.h"
#include "KeymapLookup.h"
#include "XkbPointers.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct xcb_connection_t;

namespace Platform {

// One xcb connection to the display, with the XKB extension set up for
// xkbcommon, used only to read the keymap, change the core mapping and post
// XTest events. The events the server sends to it (mapping notices) are
// read and dropped after each request so they do not pile up.
//
// Owned by KeyEventsImpl; one thread at a time.
class X11Keyboard {
public:
    // Connects to $DISPLAY. NoDisplay when that fails.
    [[nodiscard]] static Result<std::unique_ptr<X11Keyboard>> connect();

    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // The server closed the connection, or it failed; a new one is needed.
    bool isBroken() const;
    bool hasXTest() const;

    // The keymap of the core keyboard with its current state.
    [[nodiscard]] Result<Keymap> readKeymap();
    // The core mapping of every keycode of the display.
    [[nodiscard]] Result<CoreKeyboardMapping> readCoreMapping();
    // The keys held down now, one bit per keycode.
    [[nodiscard]] Result<PressedKeys> readPressedKeys();
    // Sets the keysyms of one keycode; an all-zero list unbinds it.
    [[nodiscard]] Status changeMapping(std::uint8_t keycode, std::span<const std::uint32_t> keysyms);
    // Sends every event, even after one failed, so that no key is left down;
    // then reports the first failure.
    [[nodiscard]] Status post(const std::vector<KeyEvent>& events);

private:
    explicit X11Keyboard(xcb_connection_t* connection);

    Error brokenOr(Error error) const;
    void dropEvents();

    xcb_connection_t* m_connection;
    XkbContextPointer m_context;
    std::int32_t m_keyboardDeviceId { -1 };
};

} // namespace Platform
