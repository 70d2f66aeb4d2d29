#pragma once

#include <cstdint>
#include <memory>

namespace Platform {

// Another X client on the display of $DISPLAY, as a desktop's shortcut
// daemon is: it holds key combinations on the root window, so that the
// server refuses them to us (BadAccess) and delivers their presses to it,
// and it tells what the server says of the keyboard. It reads no events.
//
// Main thread of a test; its own connection, closed with it (which lets
// go of its grabs).
class OtherX11Client {
public:
    OtherX11Client();
    ~OtherX11Client();
    OtherX11Client(const OtherX11Client&) = delete;
    OtherX11Client& operator=(const OtherX11Client&) = delete;

    // Grabs the X keycode with exactly these modifiers (an X modifier mask):
    // the X error code, or 0 when the grab holds.
    int grab(std::uint8_t keycode, std::uint16_t modifiers);

    // Whether some client holds the keyboard grab: this client's own grab of
    // it fails then, and is let go at once when it holds.
    bool keyboardIsGrabbed();

    // The modifier and lock state the server sees.
    std::uint16_t modifierState();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};

} // namespace Platform
