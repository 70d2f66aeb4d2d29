#include "KeymapLookup.h"

#include <Platform/KeyEventsError.h>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace Platform {

namespace {

xkb_keycode_t firstKeycode(const Keymap& keymap)
{
    return std::max<xkb_keycode_t>(xkb_keymap_min_keycode(keymap.keymap.get()), kMinX11Keycode);
}

xkb_keycode_t lastKeycode(const Keymap& keymap)
{
    return std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap.keymap.get()), kMaxX11Keycode);
}

bool levelIsSelectedBy(const Keymap& keymap, xkb_keycode_t keycode, xkb_layout_index_t layout, xkb_level_index_t level,
    xkb_mod_mask_t mask)
{
    // Key types name a handful of masks per level; eight is ample.
    std::array<xkb_mod_mask_t, 8> masks {};
    const std::size_t count
        = xkb_keymap_key_get_mods_for_level(keymap.keymap.get(), keycode, layout, level, masks.data(), masks.size());
    return std::find(masks.begin(), masks.begin() + static_cast<std::ptrdiff_t>(count), mask)
        != masks.begin() + static_cast<std::ptrdiff_t>(count);
}

// The first key, lowest keycode first, whose level selected by exactly
// `mask` in its effective group holds a keysym that `matches`.
template<typename Matches>
std::optional<std::uint8_t> findKey(const Keymap& keymap, xkb_mod_mask_t mask, Matches matches)
{
    for (xkb_keycode_t keycode = firstKeycode(keymap); keycode <= lastKeycode(keymap); ++keycode) {
        const xkb_layout_index_t layout = xkb_state_key_get_layout(keymap.state.get(), keycode);
        if (layout == XKB_LAYOUT_INVALID)
            continue;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap.keymap.get(), keycode, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* keysyms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap.keymap.get(), keycode, layout, level, &keysyms);
            if (!std::any_of(keysyms, keysyms + std::max(count, 0), matches))
                continue;
            if (levelIsSelectedBy(keymap, keycode, layout, level, mask))
                return static_cast<std::uint8_t>(keycode);
        }
    }
    return std::nullopt;
}

xkb_mod_mask_t shiftMask(const Keymap& keymap)
{
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap.keymap.get(), XKB_MOD_NAME_SHIFT);
    return index == XKB_MOD_INVALID ? 0 : xkb_mod_mask_t { 1 } << index;
}

struct ModifierKeysyms {
    KeyModifiers modifier;
    std::initializer_list<xkb_keysym_t> keysyms;
};

// Press order; releases go the other way.
const ModifierKeysyms kModifierKeysyms[] = {
    { KeyModifiers::Shift, { XKB_KEY_Shift_L, XKB_KEY_Shift_R } },
    { KeyModifiers::Control, { XKB_KEY_Control_L, XKB_KEY_Control_R } },
    { KeyModifiers::Alt, { XKB_KEY_Alt_L, XKB_KEY_Alt_R, XKB_KEY_Meta_L } },
    { KeyModifiers::Super, { XKB_KEY_Super_L, XKB_KEY_Super_R } },
};

const char* modifierName(KeyModifiers modifier)
{
    switch (modifier) {
    case KeyModifiers::Shift:
        return "Shift";
    case KeyModifiers::Control:
        return "Control";
    case KeyModifiers::Alt:
        return "Alt";
    case KeyModifiers::Super:
        return "Super";
    default:
        return "modifier";
    }
}

} // namespace

std::optional<KeyPosition> findKeyForCharacter(const Keymap& keymap, char32_t character)
{
    if (character == 0)
        return std::nullopt;
    const auto typesCharacter = [character](xkb_keysym_t keysym) { return xkb_keysym_to_utf32(keysym) == character; };
    if (auto keycode = findKey(keymap, 0, typesCharacter))
        return KeyPosition { *keycode, KeyModifiers::None };
    if (const xkb_mod_mask_t shift = shiftMask(keymap); shift != 0) {
        if (auto keycode = findKey(keymap, shift, typesCharacter))
            return KeyPosition { *keycode, KeyModifiers::Shift };
    }
    return std::nullopt;
}

std::optional<std::uint8_t> findUnmodifiedKey(const Keymap& keymap, xkb_keysym_t keysym)
{
    return findKey(keymap, 0, [keysym](xkb_keysym_t candidate) { return candidate == keysym; });
}

Result<std::vector<KeyEvent>> composeKeystroke(const Keymap& keymap, KeyPosition key, KeyModifiers modifiers)
{
    const KeyModifiers held = modifiers | key.levelModifiers;
    std::vector<std::uint8_t> modifierKeys;
    for (const auto& [modifier, keysyms] : kModifierKeysyms) {
        if (!hasModifier(held, modifier))
            continue;
        std::optional<std::uint8_t> keycode;
        for (xkb_keysym_t keysym : keysyms) {
            if ((keycode = findUnmodifiedKey(keymap, keysym)))
                break;
        }
        if (!keycode) {
            return keyEventsError(KeyEventsErrorCode::NoModifierKey,
                std::string("The keyboard layout has no ") + modifierName(modifier) + " key");
        }
        modifierKeys.push_back(*keycode);
    }

    std::vector<KeyEvent> events;
    for (std::uint8_t keycode : modifierKeys)
        events.push_back({ keycode, KeyDirection::Press });
    events.push_back({ key.keycode, KeyDirection::Press });
    events.push_back({ key.keycode, KeyDirection::Release });
    for (auto it = modifierKeys.rbegin(); it != modifierKeys.rend(); ++it)
        events.push_back({ *it, KeyDirection::Release });
    return events;
}

} // namespace Platform
