/*
 * Wraps one X connection and turns xcb and xkbcommon calls into Result and Status values. connect
 * opens the connection, then the constructor sets up XKB and looks up the core keyboard; if that
 * fails the object still exists, and readKeymap is what reports it. The methods that read, change
 * the mapping or post drain the event queue after their requests. They check the connection before
 * reporting a failure, so a lost display comes out as NoDisplay whatever went wrong first.
 */
#include "X11Keyboard.h"

#include <Platform/KeyEventsError.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace Platform {

namespace {

template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// xcb allocates replies with malloc and leaves them to the caller. A null reply may be passed in,
// since unique_ptr then frees nothing.
template<typename Reply>
ReplyPointer<Reply> takeReply(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

// The error code is copied into the text, so the caller may free the error as soon as this
// returns.
Error requestError(const char* what, const xcb_generic_error_t& error)
{
    return keyEventsError(KeyEventsErrorCode::PostFailed,
        std::string("The display refused ") + what + " (X error " + std::to_string(error.error_code) + ")");
}

} // namespace

Result<std::unique_ptr<X11Keyboard>> X11Keyboard::connect()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        // xcb_connect returns an object even when it fails, and that object has to be released
        // too.
        xcb_disconnect(connection);
        return keyEventsError(KeyEventsErrorCode::NoDisplay, "Cannot connect to the X display");
    }
    return std::unique_ptr<X11Keyboard>(new X11Keyboard(connection));
}

X11Keyboard::X11Keyboard(xcb_connection_t* connection)
    : m_connection(connection)
    , m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS))
{
    const int isSetUp = xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
        XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr);
    // The setup call returns 1 on success. Otherwise the id stays -1, which is also what a failed
    // device lookup returns, so readKeymap tests for both at once.
    if (isSetUp == 1)
        m_keyboardDeviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
}

X11Keyboard::~X11Keyboard() { xcb_disconnect(m_connection); }

bool X11Keyboard::isBroken() const { return xcb_connection_has_error(m_connection) != 0; }

bool X11Keyboard::hasXTest() const
{
    // Cached by xcb after the first question, so asking every second is free.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_test_id);
    // The data belongs to xcb's cache and must not be freed here.
    return extension != nullptr && extension->present != 0;
}

Result<Keymap> X11Keyboard::readKeymap()
{
    if (!m_context || m_keyboardDeviceId < 0)
        return brokenOr(keyEventsError(KeyEventsErrorCode::NoKeyboardLayout, "The display has no XKB keyboard"));
    Keymap keymap;
    keymap.keymap.reset(xkb_x11_keymap_new_from_device(m_context.get(), m_connection, m_keyboardDeviceId,
        XKB_KEYMAP_COMPILE_NO_FLAGS));
    // The state is built from the keymap. Without a keymap it stays null, so the one test of the
    // state below covers both failures.
    if (keymap.keymap)
        keymap.state.reset(xkb_x11_state_new_from_device(keymap.keymap.get(), m_connection, m_keyboardDeviceId));
    dropEvents();
    if (!keymap.state)
        return brokenOr(keyEventsError(KeyEventsErrorCode::NoKeyboardLayout, "Cannot read the display's keymap"));
    return keymap;
}

Result<PressedKeys> X11Keyboard::readPressedKeys()
{
    xcb_generic_error_t* error = nullptr;
    auto reply = takeReply(xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), &error));
    dropEvents();
    if (!reply) {
        // A null reply with an error means the server refused; without an error the connection
        // itself failed. The error must be read before it is freed, and freeing null does nothing.
        Error failure = error != nullptr ? requestError("to tell the keys held down", *error)
                                         : keyEventsError(KeyEventsErrorCode::NoDisplay, "The X display went away");
        std::free(error);
        return brokenOr(std::move(failure));
    }
    PressedKeys keys {};
    std::copy(std::begin(reply->keys), std::end(reply->keys), keys.begin());
    return keys;
}

Result<CoreKeyboardMapping> X11Keyboard::readCoreMapping()
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const std::uint8_t first = setup->min_keycode;
    // Both ends of the range count: keycodes 8 to 255 give 255 - 8 + 1 = 248, which still fits the
    // byte the request takes.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_generic_error_t* error = nullptr;
    auto reply = takeReply(xcb_get_keyboard_mapping_reply(m_connection,
        xcb_get_keyboard_mapping(m_connection, first, count), &error));
    dropEvents();
    if (!reply) {
        Error failure = error != nullptr ? requestError("to tell its keyboard mapping", *error)
                                         : keyEventsError(KeyEventsErrorCode::NoDisplay, "The X display went away");
        std::free(error);
        return brokenOr(std::move(failure));
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    // The keysyms lie inside the reply, which is freed on return, so they are copied. They come in
    // runs of keysyms_per_keycode, the first run being that of keycode `first`.
    return CoreKeyboardMapping { first, reply->keysyms_per_keycode,
        std::vector<std::uint32_t>(keysyms, keysyms + std::max(length, 0)) };
}

Status X11Keyboard::changeMapping(std::uint8_t keycode, std::span<const std::uint32_t> keysyms)
{
    // One keycode is changed, so the length of the list is also the number of keysyms per keycode
    // in the request.
    const xcb_void_cookie_t cookie = xcb_change_keyboard_mapping_checked(m_connection, 1, keycode,
        static_cast<std::uint8_t>(keysyms.size()), keysyms.data());
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    dropEvents();
    if (error != nullptr) {
        Error failure = requestError("to change its keyboard mapping", *error);
        std::free(error);
        return brokenOr(std::move(failure));
    }
    // xcb_request_check returns null for a failed connection as well, so the lack of an error does
    // not yet prove success.
    if (isBroken())
        return keyEventsError(KeyEventsErrorCode::NoDisplay, "The X display went away");
    return {};
}

Status X11Keyboard::post(const std::vector<KeyEvent>& events)
{
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(events.size());
    for (const KeyEvent& event : events) {
        const std::uint8_t type = event.direction == KeyDirection::Press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        // Errors are collected only after the last event is queued, so no wait for the server
        // comes between a press and its release.
        cookies.push_back(xcb_test_fake_input_checked(m_connection, type, event.keycode, XCB_CURRENT_TIME,
            XCB_NONE, 0, 0, 0));
    }
    std::optional<Error> failure;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            // The first error is kept but every cookie is checked and every error freed. If events
            // 2 and 3 of 4 fail, event 2 is reported.
            if (!failure)
                failure = requestError("a key event", *error);
            std::free(error);
        }
    }
    dropEvents();
    if (failure)
        return brokenOr(std::move(*failure));
    if (isBroken())
        return keyEventsError(KeyEventsErrorCode::NoDisplay, "The X display went away");
    return {};
}

Error X11Keyboard::brokenOr(Error error) const
{
    if (isBroken())
        return keyEventsError(KeyEventsErrorCode::NoDisplay, "The X display went away");
    return error;
}

void X11Keyboard::dropEvents()
{
    // The poll returns null both when the queue is empty and when the connection has failed, so
    // the loop ends either way.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
        std::free(event);
}

} // namespace Platform
