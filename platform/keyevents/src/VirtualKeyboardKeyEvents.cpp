#include <Platform/VirtualKeyboardKeyEvents.h>

#include <Platform/KeyEventsError.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/WaylandConnection.h>

#include <wayland/virtual-keyboard-unstable-v1-client.h>

#include <wayland-client.h>

#include <xkbcommon/xkbcommon.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

namespace {

// wl_keyboard's keymap format for an xkbcommon text keymap.
constexpr std::uint32_t kKeymapFormatXkbV1 = 1;
// evdev codes are xkb keycodes less 8.
constexpr std::uint32_t kEvdevOffset = 8;

struct ModifierKey {
    KeyModifiers modifier;
    xkb_keysym_t keysym;
    const char* name;
};
// In the order the keys go down.
constexpr std::array kModifierKeys {
    ModifierKey { KeyModifiers::Shift, XKB_KEY_Shift_L, XKB_MOD_NAME_SHIFT },
    ModifierKey { KeyModifiers::Control, XKB_KEY_Control_L, XKB_MOD_NAME_CTRL },
    ModifierKey { KeyModifiers::Alt, XKB_KEY_Alt_L, XKB_MOD_NAME_ALT },
    ModifierKey { KeyModifiers::Super, XKB_KEY_Super_L, XKB_MOD_NAME_LOGO },
};

// One compiled keymap and the lookups made in it.
struct Keymap {
    xkb_keymap* keymap { nullptr };
    std::string text;

    // The lowest keycode whose first level (no modifiers) or second (Shift)
    // types the keysym in the first layout; an unshifted one wins.
    std::optional<KeyPosition> find(xkb_keysym_t keysym) const
    {
        std::optional<KeyPosition> shifted;
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
                if (count != 1 || syms[0] != keysym || code > 255)
                    continue;
                const KeyPosition position { static_cast<std::uint8_t>(code),
                    level == 0 ? KeyModifiers::None : KeyModifiers::Shift };
                if (level == 0)
                    return position;
                if (!shifted)
                    shifted = position;
            }
        }
        return shifted;
    }
};

Keymap compile(xkb_context* context, const xkb_rule_names* names)
{
    Keymap result;
    result.keymap = xkb_keymap_new_from_names(context, names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (result.keymap) {
        char* text = xkb_keymap_get_as_string(result.keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        if (text)
            result.text = text;
        std::free(text);
    }
    return result;
}

std::uint32_t nowMilliseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// One key event or modifier state for the connection's thread.
struct KeyStep {
    bool isModifiers { false };
    std::uint32_t key { 0 };
    bool isPressed { false };
    std::uint32_t modifierMask { 0 };
};

} // namespace

// The main thread's keymaps and the connection thread's proxies.
struct VirtualKeyboardKeyEvents::Keyboard {
    // Main thread.
    xkb_context* context { nullptr };
    Keymap session;
    Keymap fallback;
    // The keymap the compositor has, as the main thread last asked.
    const Keymap* uploaded { nullptr };

    // The connection's thread.
    WaylandConnection* connection { nullptr };
    wl_seat* seat { nullptr };
    zwp_virtual_keyboard_manager_v1* manager { nullptr };
    zwp_virtual_keyboard_v1* keyboard { nullptr };

    ~Keyboard()
    {
        for (Keymap* keymap : { &session, &fallback }) {
            if (keymap->keymap)
                xkb_keymap_unref(keymap->keymap);
        }
        if (context)
            xkb_context_unref(context);
    }

    // On the connection's thread: hands the keymap over in a sealed memory
    // file, as wl_keyboard does.
    void upload(const std::string& text)
    {
        const int fd = memfd_create("tolvan-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0)
            return;
        const std::size_t size = text.size() + 1;
        if (::write(fd, text.c_str(), size) == static_cast<ssize_t>(size)) {
            fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
            zwp_virtual_keyboard_v1_keymap(keyboard, kKeymapFormatXkbV1, fd, static_cast<std::uint32_t>(size));
        }
        ::close(fd);
    }

    void destroy()
    {
        if (keyboard)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (manager)
            zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        keyboard = nullptr;
        manager = nullptr;
        seat = nullptr;
        wl_display_flush(connection->display());
    }
};

std::unique_ptr<VirtualKeyboardKeyEvents> VirtualKeyboardKeyEvents::open(std::shared_ptr<WaylandConnection> connection)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!connection)
        return nullptr;
    const std::optional<WaylandGlobal> managerGlobal = connection->global(zwp_virtual_keyboard_manager_v1_interface.name);
    const std::optional<WaylandGlobal> seatGlobal = connection->global(wl_seat_interface.name);
    if (!managerGlobal || !seatGlobal)
        return nullptr;
    auto keyboard = std::make_shared<Keyboard>();
    keyboard->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!keyboard->context)
        return nullptr;
    // Null names take the XKB_DEFAULT_ variables, then xkbcommon's defaults.
    keyboard->session = compile(keyboard->context, nullptr);
    const xkb_rule_names us { "evdev", "pc105", "us", "", "" };
    keyboard->fallback = compile(keyboard->context, &us);
    if (keyboard->session.text.empty() && keyboard->fallback.text.empty())
        return nullptr;
    keyboard->connection = connection.get();
    connection->post([keyboard, managerGlobal = *managerGlobal, seatGlobal = *seatGlobal] {
        keyboard->seat = static_cast<wl_seat*>(keyboard->connection->bind(seatGlobal, wl_seat_interface, 1));
        keyboard->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            keyboard->connection->bind(managerGlobal, zwp_virtual_keyboard_manager_v1_interface, 1));
        if (keyboard->seat && keyboard->manager)
            keyboard->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard->manager, keyboard->seat);
    });
    std::unique_ptr<VirtualKeyboardKeyEvents> events(new VirtualKeyboardKeyEvents);
    events->m_connection = std::move(connection);
    events->m_keyboard = std::move(keyboard);
    return events;
}

VirtualKeyboardKeyEvents::~VirtualKeyboardKeyEvents()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The proxies go on the connection's thread; the work holds the keyboard.
    m_connection->post([keyboard = m_keyboard] { keyboard->destroy(); });
}

bool VirtualKeyboardKeyEvents::canPostEvents() const { return !m_connection->isBroken(); }

Status VirtualKeyboardKeyEvents::postKeystroke(char32_t character, KeyModifiers modifiers, UnmappedCharacter)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_connection->isBroken())
        return keyEventsError(KeyEventsErrorCode::NoDisplay, "The Wayland connection broke");
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(character);
    if (keysym == XKB_KEY_NoSymbol)
        return keyEventsError(KeyEventsErrorCode::NoKeyForCharacter, "No keysym types the character");
    Keyboard& keyboard = *m_keyboard;
    // The session's layout first: the window in front keeps the keys the
    // user knows. One without the character (no Latin letters) gives way.
    const Keymap* keymap = nullptr;
    std::optional<KeyPosition> key;
    for (const Keymap* candidate : { &keyboard.session, &keyboard.fallback }) {
        if (!candidate->keymap)
            continue;
        if ((key = candidate->find(keysym))) {
            keymap = candidate;
            break;
        }
    }
    if (!key)
        return keyEventsError(KeyEventsErrorCode::NoKeyForCharacter, "No key of the keymap types the character");

    const KeyModifiers held = modifiers | key->levelModifiers;
    std::vector<std::uint32_t> modifierKeys;
    std::vector<std::uint32_t> masks;
    std::uint32_t mask = 0;
    for (const ModifierKey& modifier : kModifierKeys) {
        if (!hasModifier(held, modifier.modifier))
            continue;
        const std::optional<KeyPosition> position = keymap->find(modifier.keysym);
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap->keymap, modifier.name);
        if (!position || index == XKB_MOD_INVALID)
            return keyEventsError(KeyEventsErrorCode::NoModifierKey, std::string("The keymap has no key for ") + modifier.name);
        mask |= 1U << index;
        modifierKeys.push_back(position->keycode - kEvdevOffset);
        masks.push_back(mask);
    }
    std::vector<KeyStep> steps;
    for (std::size_t index = 0; index < modifierKeys.size(); ++index) {
        steps.push_back({ false, modifierKeys[index], true, 0 });
        steps.push_back({ true, 0, false, masks[index] });
    }
    const std::uint32_t code = key->keycode - kEvdevOffset;
    steps.push_back({ false, code, true, 0 });
    steps.push_back({ false, code, false, 0 });
    for (std::size_t index = modifierKeys.size(); index-- > 0;) {
        steps.push_back({ false, modifierKeys[index], false, 0 });
        steps.push_back({ true, 0, false, index == 0 ? 0 : masks[index - 1] });
    }
    const std::string* upload = nullptr;
    if (keyboard.uploaded != keymap) {
        keyboard.uploaded = keymap;
        upload = &keymap->text;
    }
    m_connection->post([keyboard = m_keyboard, upload = upload ? std::optional(*upload) : std::nullopt,
                           steps = std::move(steps)] {
        if (!keyboard->keyboard)
            return;
        if (upload)
            keyboard->upload(*upload);
        const std::uint32_t time = nowMilliseconds();
        for (const KeyStep& step : steps) {
            if (step.isModifiers)
                zwp_virtual_keyboard_v1_modifiers(keyboard->keyboard, step.modifierMask, 0, 0, 0);
            else
                zwp_virtual_keyboard_v1_key(keyboard->keyboard, time, step.key, step.isPressed ? 1 : 0);
        }
    });
    return {};
}

} // namespace Platform
