/*
 * Answers which X keycode a virtual key code has, which characters a key is named by, and which
 * keysyms a key can produce, all from a compiled XKB keymap. The keymap comes either from layout
 * names or from a live X server. Key codes pass through the virtual key table to an XKB name and
 * from there to a keycode, or back. Characters are read from a layout that types Latin letters
 * where there is one, so names stay readable under, say, a Cyrillic layout. The current layout is
 * whatever updateState last recorded in the xkb state.
 */
#include "XkbLayout.h"

#include "VirtualKeyTable.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <bitset>
#include <string>

namespace Platform {

namespace {

// What a dead key shows when it is named rather than typed.
struct DeadKey {
    xkb_keysym_t keysym;
    char32_t character;
};
constexpr std::array kDeadKeys {
    DeadKey { XKB_KEY_dead_grave, U'\u0060' },
    DeadKey { XKB_KEY_dead_acute, U'\u00B4' },
    DeadKey { XKB_KEY_dead_circumflex, U'\u005E' },
    DeadKey { XKB_KEY_dead_tilde, U'\u007E' },
    DeadKey { XKB_KEY_dead_macron, U'\u00AF' },
    DeadKey { XKB_KEY_dead_breve, U'\u02D8' },
    DeadKey { XKB_KEY_dead_abovedot, U'\u02D9' },
    DeadKey { XKB_KEY_dead_diaeresis, U'\u00A8' },
    DeadKey { XKB_KEY_dead_abovering, U'\u02DA' },
    DeadKey { XKB_KEY_dead_doubleacute, U'\u02DD' },
    DeadKey { XKB_KEY_dead_caron, U'\u02C7' },
    DeadKey { XKB_KEY_dead_cedilla, U'\u00B8' },
    DeadKey { XKB_KEY_dead_ogonek, U'\u02DB' },
};

// Dead keys are looked up first, because they have no text of their own in xkbcommon and would
// come out empty.
QString textOfKeysym(xkb_keysym_t keysym)
{
    for (const auto& deadKey : kDeadKeys) {
        if (deadKey.keysym == keysym)
            return QString::fromUcs4(&deadKey.character, 1);
    }
    std::array<char, 64> buffer {};
    const int length = xkb_keysym_to_utf8(keysym, buffer.data(), buffer.size());
    // The length counts the closing zero byte, so "a" gives 2 and one character is kept. 0 means
    // the keysym has no text, as with F1, and -1 that the buffer is too small; both give an empty
    // string.
    if (length <= 1)
        return {};
    return QString::fromUtf8(buffer.data(), length - 1);
}

// Keys can have fewer layouts than the keymap. Layout 3 on a key with two layouts becomes 3 % 2 =
// 1, and a key with none gives 0 without dividing by zero.
xkb_layout_index_t wrappedLayout(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layout)
{
    const auto count = xkb_keymap_num_layouts_for_key(keymap, key);
    return count == 0 ? 0 : layout % count;
}

// A layout "types Latin letters" when its first level holds all of a to z;
// that is what shortcut names are read from.
std::vector<bool> layoutsTypingLatinLetters(xkb_keymap* keymap)
{
    const auto layoutCount = xkb_keymap_num_layouts(keymap);
    std::vector<std::bitset<26>> letters(layoutCount);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
        const auto keyLayouts = xkb_keymap_num_layouts_for_key(keymap, key);
        for (xkb_layout_index_t layout = 0; layout < keyLayouts && layout < layoutCount; ++layout) {
            const xkb_keysym_t* symbols = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &symbols);
            if (count > 0 && symbols[0] >= XKB_KEY_a && symbols[0] <= XKB_KEY_z)
                letters[layout].set(symbols[0] - XKB_KEY_a);
        }
    }
    std::vector<bool> result;
    for (const auto& set : letters)
        result.push_back(set.all());
    return result;
}

// Compiled once on first use and kept until the program ends. It is null if that failed, so
// callers have to check.
const XkbLayout* usLayout()
{
    static const auto layout = XkbLayout::fromNames("us");
    return layout.get();
}

} // namespace

std::unique_ptr<XkbLayout> XkbLayout::fromNames(const std::string& layout, const std::string& variant)
{
    // Keeps the XKB_DEFAULT_* environment variables from changing the names that are asked for.
    auto* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!context)
        return nullptr;
    const xkb_rule_names names { "evdev", "pc105", layout.c_str(), variant.c_str(), nullptr };
    auto* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    auto* state = keymap ? xkb_state_new(keymap) : nullptr;
    // A null state covers a failed keymap as well, and xkb_keymap_unref accepts null, so one
    // branch cleans up after both.
    if (!state) {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbLayout>(new XkbLayout(context, keymap, state));
}

std::unique_ptr<XkbLayout> XkbLayout::fromX11(xcb_connection_t* connection, std::int32_t deviceId)
{
    auto* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return nullptr;
    auto* keymap = xkb_x11_keymap_new_from_device(context, connection, deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The state starts from what the server has at this moment, including the active group, so
    // currentLayoutIndex is right before any state event arrives.
    auto* state = keymap ? xkb_x11_state_new_from_device(keymap, connection, deviceId) : nullptr;
    if (!state) {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        return nullptr;
    }
    return std::unique_ptr<XkbLayout>(new XkbLayout(context, keymap, state));
}

// Takes over the caller's references to all three objects, which the destructor gives back. A
// keymap does not change once compiled, so the Latin check is done just once.
XkbLayout::XkbLayout(xkb_context* context, xkb_keymap* keymap, xkb_state* state)
    : m_context(context)
    , m_keymap(keymap)
    , m_state(state)
    , m_typesLatinLetters(layoutsTypingLatinLetters(keymap))
{
}

XkbLayout::~XkbLayout()
{
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

std::optional<std::uint32_t> XkbLayout::nativeKeyCode(std::int64_t keyCode) const
{
    const auto name = xkbKeyName(keyCode);
    if (!name)
        return std::nullopt;
    // A string_view does not promise a closing zero, which the C function needs, hence the copy.
    const auto key = xkb_keymap_key_by_name(m_keymap, std::string(*name).c_str());
    if (key == XKB_KEYCODE_INVALID)
        return std::nullopt;
    return key;
}

std::optional<std::int64_t> XkbLayout::keyCode(std::uint32_t nativeKeyCode) const
{
    // Null for a keycode that the keymap does not name. A named key without an entry in the
    // virtual key table also ends as an empty optional.
    const char* name = xkb_keymap_key_get_name(m_keymap, nativeKeyCode);
    if (!name)
        return std::nullopt;
    return virtualKeyCode(name);
}

// With Russian active and US as the second layout, key code 0 reads "a" from the US one. With
// Russian alone it reads "a" from the built-in US layout, whose only layout has index 0. The
// current layout is used only if that one could not be compiled.
QString XkbLayout::keyCharacters(std::int64_t keyCode) const
{
    if (const auto layout = asciiCapableLayout())
        return keyCharactersInLayout(keyCode, *layout);
    if (const auto* fallback = usLayout(); fallback && fallback != this)
        return fallback->keyCharactersInLayout(keyCode, 0);
    return keyCharactersInLayout(keyCode, currentLayoutIndex());
}

QString XkbLayout::keyCharactersInLayout(std::int64_t keyCode, std::uint32_t layout) const
{
    const auto key = nativeKeyCode(keyCode);
    if (!key)
        return {};
    const xkb_keysym_t* symbols = nullptr;
    // Level 0 is the key without Shift, so letters come out in lower case.
    const int count = xkb_keymap_key_get_syms_by_level(m_keymap, *key, wrappedLayout(m_keymap, *key, layout), 0, &symbols);
    if (count <= 0)
        return {};
    return textOfKeysym(symbols[0]);
}

// The current layout goes first, so a user with several Latin layouts sees the names of the active
// one. With flags false, true, true, current layout 2 gives 2 and current layout 0 gives 1.
std::optional<std::uint32_t> XkbLayout::asciiCapableLayout() const
{
    const auto current = currentLayoutIndex();
    if (current < m_typesLatinLetters.size() && m_typesLatinLetters[current])
        return current;
    for (std::uint32_t layout = 0; layout < m_typesLatinLetters.size(); ++layout) {
        if (m_typesLatinLetters[layout])
            return layout;
    }
    return std::nullopt;
}

// Replaces the whole state with the server's values instead of following single keys, so a missed
// event does no lasting harm. Groups can be negative, and the casts keep their bits.
void XkbLayout::updateState(std::uint32_t baseModifiers, std::uint32_t latchedModifiers, std::uint32_t lockedModifiers,
    std::int32_t baseGroup, std::int32_t latchedGroup, std::int32_t lockedGroup)
{
    xkb_state_update_mask(m_state, baseModifiers, latchedModifiers, lockedModifiers,
        static_cast<xkb_layout_index_t>(baseGroup), static_cast<xkb_layout_index_t>(latchedGroup),
        static_cast<xkb_layout_index_t>(lockedGroup));
}

std::uint32_t XkbLayout::currentLayoutIndex() const
{
    // The effective layout combines the base, latched and locked groups.
    return xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE);
}

// Looks through every layout and level, since a modifier keysym may sit on a level other than the
// first: a key with Alt_L and, with Shift, Meta_L matches both. A key without layouts gives false.
bool XkbLayout::keyProduces(std::uint32_t nativeKeyCode, std::uint32_t keysym) const
{
    const auto layouts = xkb_keymap_num_layouts_for_key(m_keymap, nativeKeyCode);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        const auto levels = xkb_keymap_num_levels_for_key(m_keymap, nativeKeyCode, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* symbols = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(m_keymap, nativeKeyCode, layout, level, &symbols);
            for (int index = 0; index < count; ++index) {
                if (symbols[index] == keysym)
                    return true;
            }
        }
    }
    return false;
}

} // namespace Platform
