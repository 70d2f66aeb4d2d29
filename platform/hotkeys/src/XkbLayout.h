#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace Platform {

// One keyboard's keymap and layout state, through xkbcommon: turns virtual
// key codes into keycodes and back, and says what a key types.
//
// Not thread-safe; its owner keeps it on one thread. A layout that cannot be
// made is nullptr from the factories.
class XkbLayout {
public:
    // Compiled from XKB rule names ("us", "de", "ru,us"), without a display.
    static std::unique_ptr<XkbLayout> fromNames(const std::string& layout, const std::string& variant = {});
    // The keymap and state of a keyboard of an X connection that is set up
    // for XKB.
    static std::unique_ptr<XkbLayout> fromX11(xcb_connection_t* connection, std::int32_t deviceId);

    ~XkbLayout();
    XkbLayout(const XkbLayout&) = delete;
    XkbLayout& operator=(const XkbLayout&) = delete;

    std::optional<std::uint32_t> nativeKeyCode(std::int64_t keyCode) const;
    std::optional<std::int64_t> keyCode(std::uint32_t nativeKeyCode) const;

    // What the key types at its first level: in the current layout when that
    // one types Latin letters, else in the first layout that does, else in a
    // US layout, so shortcuts keep Latin names under a Cyrillic or Greek
    // layout. Empty when the key types nothing printable by itself.
    QString keyCharacters(std::int64_t keyCode) const;

    // Follows the server's keyboard state; the group picks the current layout.
    void updateState(std::uint32_t baseModifiers, std::uint32_t latchedModifiers, std::uint32_t lockedModifiers,
        std::int32_t baseGroup, std::int32_t latchedGroup, std::int32_t lockedGroup);

    std::uint32_t currentLayoutIndex() const;

    // Whether the key gives the keysym on any level of any of its layouts.
    bool keyProduces(std::uint32_t nativeKeyCode, std::uint32_t keysym) const;

private:
    XkbLayout(xkb_context* context, xkb_keymap* keymap, xkb_state* state);

    QString keyCharactersInLayout(std::int64_t keyCode, std::uint32_t layout) const;
    std::optional<std::uint32_t> asciiCapableLayout() const;

    xkb_context* m_context;
    xkb_keymap* m_keymap;
    xkb_state* m_state;
    std::vector<bool> m_typesLatinLetters;
};

} // namespace Platform
