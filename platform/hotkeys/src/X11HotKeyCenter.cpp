/*
 * Binds global hot keys to actions through key grabs on an X root window. The connection is opened
 * first, then setUp subscribes to keyboard changes, reads the keymap and starts the reader thread.
 * Registering turns a virtual key code into a grab by way of the keymap and stores it with its
 * action. The reader queues events to the main thread, where a key press is matched back to a
 * registration and a keymap change makes the grabs be worked out again. The reader also starts and
 * ends keyboard holds itself, using state it shares with the main thread through a mutex and
 * atomics.
 */
#include "X11HotKeyCenter.h"

#include <Platform/SystemLog.h>
#include <Platform/MainThreadCheck.h>

#include <QMetaObject>

// xcb/xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>
#include <string>

namespace Platform {

namespace {

// The X core protocol's error code for a grab that another client already has.
constexpr std::uint8_t kBadAccess = 10;
constexpr std::uint16_t kLockMask = XCB_MOD_MASK_LOCK;
// The low eight bits of an event's state are Shift, Lock, Control and Mod1 to Mod5. The bits above
// them carry mouse buttons and the XKB group, which must not take part in matching a grab.
constexpr std::uint16_t kRealModifiers = 0xff;

const SystemLogger& logger()
{
    // Built on first use; C++ makes that initialization happen once even if two threads get here
    // together.
    static const SystemLogger instance("HotKeyCenter", "HotKeyCenter");
    return instance;
}

Error makeError(HotKeyErrorCode code, std::string message)
{
    return Error { code, std::move(message) };
}

// xcb allocates replies and errors with malloc, so they have to go back through free and not
// delete.
template<typename T>
struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template<typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

// The common head of every XKB event; the second byte tells them apart.
struct XkbEventHead {
    std::uint8_t responseType;
    std::uint8_t xkbType;
    std::uint16_t sequence;
    xcb_timestamp_t time;
    std::uint8_t deviceId;
};

std::string describe(HotKey hotKey)
{
    return "key code " + std::to_string(hotKey.keyCode) + " with modifiers " + std::to_string(hotKey.modifierFlags);
}

} // namespace

Result<std::unique_ptr<HotKeyCenter>> makeX11HotKeyCenter(const QString& display)
{
    return X11HotKeyCenter::connect(display);
}

// Until the center exists, each failing step has to close the connection itself. Once constructed,
// the center owns it, and its destructor closes it when setUp fails.
Result<std::unique_ptr<HotKeyCenter>> X11HotKeyCenter::connect(const QString& display)
{
    const QByteArray name = display.toLocal8Bit();
    int screenNumber = 0;
    // With a null name xcb takes the display from the DISPLAY environment variable. It also fills
    // in the screen number that the display name asks for.
    xcb_connection_t* connection = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    // xcb_connect returns a connection object even on failure, which must still be given to
    // xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return makeError(HotKeyErrorCode::Unavailable, "Cannot connect to the X display");
    }
    // xcb offers the screens only through an iterator, so screen 2 is reached by two steps. If the
    // iterator runs out, rem is 0 and data must not be read.
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return makeError(HotKeyErrorCode::Unavailable, "The X display has no screen " + std::to_string(screenNumber));
    }
    std::uint8_t xkbEventBase = 0;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &xkbEventBase, nullptr)) {
        xcb_disconnect(connection);
        return makeError(HotKeyErrorCode::Unavailable, "The X display has no usable XKB extension");
    }
    const std::int32_t deviceId = xkb_x11_get_core_keyboard_device_id(connection);
    if (deviceId < 0) {
        xcb_disconnect(connection);
        return makeError(HotKeyErrorCode::Unavailable, "The X display has no core keyboard");
    }
    std::unique_ptr<X11HotKeyCenter> center(new X11HotKeyCenter(connection, screens.data->root, deviceId, xkbEventBase));
    TOLVAN_TRY(center->setUp());
    return std::unique_ptr<HotKeyCenter>(std::move(center));
}

X11HotKeyCenter::X11HotKeyCenter(xcb_connection_t* connection, xcb_window_t root, std::int32_t deviceId,
    std::uint8_t xkbEventBase)
    : m_connection(connection)
    , m_root(root)
    , m_deviceId(deviceId)
    , m_xkbEventBase(xkbEventBase)
{
}

// The order matters: the reader uses m_mainContext and m_hold, so it is joined before either goes.
// Dropping the context then discards queued calls that captured this. The connection closes last,
// since the steps before it still send requests. After a setUp that failed early, the thread, the
// context, the hold and the wake window do not exist, and their steps do nothing.
X11HotKeyCenter::~X11HotKeyCenter()
{
    stopReading();
    m_mainContext.reset();
    // Thaws a keyboard still held, before the grabs go.
    m_hold.reset();
    if (!xcb_connection_has_error(m_connection)) {
        for (const auto& [identity, registration] : m_registrations)
            releaseGrab(registration.grab);
        if (m_wakeWindow != XCB_WINDOW_NONE)
            xcb_destroy_window(m_connection, m_wakeWindow);
        xcb_flush(m_connection);
    }
    xcb_disconnect(m_connection);
}

Status X11HotKeyCenter::setUp()
{
    // The flag is passed twice: first as the set of flags to change, then as their new value. A
    // missing reply or an unsupported flag is only logged, since hot keys work without it.
    const auto flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    XcbReply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(m_connection,
        xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    if (!flags || !(flags->supported & flag))
        logger().write(LogType::Info, "Detectable auto-repeat is not supported; a held hot key may repeat");

    // Keymap changes move keys, and group changes change what keys type.
    constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
        | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS
        | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    // Only group changes are asked for, so pressing Shift or Control alone sends no state event.
    constexpr std::uint16_t groupParts
        = XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details {};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = groupParts;
    details.stateDetails = groupParts;
    constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
        | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    // Events are selected before the keymap is read, so a change that falls between the two still
    // arrives as an event and leads to a reload.
    XcbReply<xcb_generic_error_t> selectError(xcb_request_check(m_connection,
        xcb_xkb_select_events_aux_checked(m_connection, static_cast<xcb_xkb_device_spec_t>(m_deviceId), events, 0, 0,
            mapParts, mapParts, &details)));
    if (selectError)
        return makeError(HotKeyErrorCode::Unavailable, "Cannot follow keymap changes of the X display");

    // m_layout is still null here, so it stays null exactly when this first read fails.
    reloadKeymap();
    if (!m_layout)
        return makeError(HotKeyErrorCode::Unavailable, "Cannot read the keymap of the X display");

    // An input-only window must have depth 0 and border width 0. It is never mapped, so it does
    // not show.
    m_wakeWindow = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_wakeWindow, m_root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(m_connection);
    m_mainContext = std::make_unique<QObject>();
    m_hold = std::make_unique<KeyboardHold>(kTypeAheadLimit, [this](KeyboardHold::End end) { thaw(end); });
    // Started last, because the loop uses the wake window, the context and the hold from its first
    // event on.
    m_reader = std::thread([this] { readEvents(); });
    return {};
}

// If the new keymap can't be read, the previous layout stays in use. The masks come second because
// finding them asks m_layout what each modifier key produces.
void X11HotKeyCenter::reloadKeymap()
{
    if (auto layout = XkbLayout::fromX11(m_connection, m_deviceId))
        m_layout = std::move(layout);
    m_masks = readModifierMasks();
}

// Without a layout or a reply the defaults stand: Mod1 for Alt, Mod4 for Super, Mod2 for Num Lock.
// A modifier whose key is not found keeps its default as well.
X11HotKeyCenter::ModifierMasks X11HotKeyCenter::readModifierMasks() const
{
    ModifierMasks masks;
    if (!m_layout)
        return masks;
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!mapping)
        return masks;
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    std::optional<std::uint16_t> alt, super, numLock;
    // Shift, Lock and Control are fixed; the other five are wherever the
    // keymap put the keys.
    for (int modifier = 3; modifier < 8; ++modifier) {
        // Modifier 3 is Mod1 with mask 8, modifier 6 is Mod4 with mask 64.
        const auto mask = static_cast<std::uint16_t>(1u << modifier);
        for (int slot = 0; slot < perModifier; ++slot) {
            // The reply is a flat array with one row per modifier. With 4 keycodes per modifier,
            // slot 1 of Mod4 is at 6 * 4 + 1 = 25. Unused slots hold 0.
            const xcb_keycode_t key = keys[modifier * perModifier + slot];
            if (key == 0)
                continue;
            // The first modifier that carries the key wins, and a later one with the same keysym
            // is ignored.
            if (!alt && (m_layout->keyProduces(key, XKB_KEY_Alt_L) || m_layout->keyProduces(key, XKB_KEY_Alt_R)))
                alt = mask;
            if (!super && (m_layout->keyProduces(key, XKB_KEY_Super_L) || m_layout->keyProduces(key, XKB_KEY_Super_R)))
                super = mask;
            if (!numLock && m_layout->keyProduces(key, XKB_KEY_Num_Lock))
                numLock = mask;
        }
    }
    masks.alt = alt.value_or(masks.alt);
    masks.super = super.value_or(masks.super);
    masks.numLock = numLock.value_or(masks.numLock);
    return masks;
}

// Command and Shift with key code 0 ("AC01") become the X keycode of that key with modifiers 4 | 1
// = 5. The lock keys are left out here; takeGrab adds them.
Result<X11HotKeyCenter::Grab> X11HotKeyCenter::grabFor(HotKey identity) const
{
    const auto key = m_layout ? m_layout->nativeKeyCode(identity.keyCode) : std::nullopt;
    // Core X requests carry keycodes in one byte, while a keymap can number keys above 255. Such a
    // key can't be grabbed, and the cast below would turn it into a different one.
    if (!key || *key > 255)
        return makeError(HotKeyErrorCode::UnknownKey, "The keyboard has no key for " + describe(identity));
    std::uint16_t modifiers = 0;
    if (identity.modifierFlags & HotKey::kShift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (identity.modifierFlags & HotKey::kCommand)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (identity.modifierFlags & HotKey::kOption)
        modifiers |= m_masks.alt;
    if (identity.modifierFlags & HotKey::kControl)
        modifiers |= m_masks.super;
    return Grab { static_cast<xcb_keycode_t>(*key), modifiers };
}

// With Num Lock on Mod2 (16) this gives 0, 2, 16 and 18.
std::vector<std::uint16_t> X11HotKeyCenter::lockCombinations() const
{
    if (m_masks.numLock == 0 || m_masks.numLock == kLockMask)
        return { 0, kLockMask };
    return { 0, kLockMask, m_masks.numLock, static_cast<std::uint16_t>(kLockMask | m_masks.numLock) };
}

// All or nothing: either every lock combination is grabbed, or those that succeeded are given back
// and an error is returned.
Status X11HotKeyCenter::takeGrab(const Grab& grab, TypeAhead typeAhead)
{
    const auto combinations = lockCombinations();
    // A synchronous grab freezes the keyboard as it activates.
    const auto keyboardMode = typeAhead == TypeAhead::Hold ? XCB_GRAB_MODE_SYNC : XCB_GRAB_MODE_ASYNC;
    // All requests go out before the first answer is awaited, which saves a round trip per
    // combination.
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto locks : combinations) {
        cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, grab.modifiers | locks, grab.keyCode,
            XCB_GRAB_MODE_ASYNC, keyboardMode));
    }
    std::vector<std::uint16_t> taken;
    std::optional<std::uint8_t> errorCode;
    for (std::size_t index = 0; index < cookies.size(); ++index) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookies[index]));
        if (!error)
            taken.push_back(combinations[index]);
        else if (!errorCode || error->error_code == kBadAccess)
            errorCode = error->error_code;
    }
    if (!errorCode)
        return {};
    for (const auto locks : taken)
        xcb_ungrab_key(m_connection, grab.keyCode, m_root, grab.modifiers | locks);
    xcb_flush(m_connection);
    if (*errorCode == kBadAccess)
        return makeError(HotKeyErrorCode::Taken, "Another application already uses this key combination");
    return makeError(HotKeyErrorCode::Refused, "The X server refused the key grab (error " + std::to_string(*errorCode) + ")");
}

void X11HotKeyCenter::releaseGrab(const Grab& grab)
{
    for (const auto locks : lockCombinations())
        xcb_ungrab_key(m_connection, grab.keyCode, m_root, grab.modifiers | locks);
    xcb_flush(m_connection);
}

Status X11HotKeyCenter::registerHotKey(HotKey hotKey, std::function<void()> action, TypeAhead typeAhead)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // On a broken connection xcb_request_check returns no error, so takeGrab would report a
    // success that never happened.
    if (xcb_connection_has_error(m_connection))
        return makeError(HotKeyErrorCode::Unavailable, "The connection to the X display is broken");
    const auto identity = hotKey.identity();
    auto grab = grabFor(identity);
    TOLVAN_TRY(grab);
    const auto existing = m_registrations.find(identity);
    // When only the action differs, the server need not be asked: the grab stays as it is and the
    // new action replaces the old.
    if (existing != m_registrations.end() && existing->second.grab == *grab && existing->second.typeAhead == typeAhead) {
        existing->second.action = std::move(action);
        return {};
    }
    // Our own grab of the same key is taken over in its new mode.
    TOLVAN_TRY(takeGrab(*grab, typeAhead));
    // With the same key and modifiers the server has replaced our old grab with the new one, so
    // releasing the old one here would undo what was just taken.
    if (existing != m_registrations.end() && !(existing->second.grab == *grab))
        releaseGrab(existing->second.grab);
    m_registrations[identity] = Registration { *grab, typeAhead, std::move(action) };
    updateHoldingPresses();
    return {};
}

void X11HotKeyCenter::releaseTypeAhead()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_hold->release();
}

// Lets the held keys go on once the given window has the focus. Without a current hold the call
// does nothing and the window is not remembered.
void X11HotKeyCenter::releaseTypeAheadOnFocus(std::uint32_t window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_hold->isHeld() || xcb_connection_has_error(m_connection))
        return;
    // Stored before the events are selected, so the reader already knows the window when its first
    // focus-in arrives.
    m_typeAheadWindow = window;
    // Any client may follow any window's focus; the window stays another
    // connection's (Qt's).
    const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    // It may have the focus already; a focus-in after the selection reaches
    // the reader, one before it shows here.
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (focus && focus->focus == window)
        m_hold->release();
}

void X11HotKeyCenter::unregisterHotKey(HotKey hotKey)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto found = m_registrations.find(hotKey.identity());
    if (found == m_registrations.end())
        return;
    // The grab is read through the iterator, so it is released before the entry is erased.
    if (!xcb_connection_has_error(m_connection))
        releaseGrab(found->second.grab);
    m_registrations.erase(found);
    updateHoldingPresses();
}

// True only when the server answers that another client has the combination. Our own
// registrations, unknown keys, a broken connection and other refusals all give false.
bool X11HotKeyCenter::isTakenByAnotherClient(HotKey hotKey)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto identity = hotKey.identity();
    if (m_registrations.contains(identity) || xcb_connection_has_error(m_connection))
        return false;
    const auto grab = grabFor(identity);
    if (!grab)
        return false;
    // Asking the server is the only way to learn of another client's grab:
    // try it, and let go again at once.
    const auto status = takeGrab(*grab, TypeAhead::PassOn);
    if (status) {
        releaseGrab(*grab);
        return false;
    }
    return hasCode(status.error(), HotKeyErrorCode::Taken);
}

QString X11HotKeyCenter::keyCharacters(std::int64_t keyCode) const
{
    return m_layout ? m_layout->keyCharacters(keyCode) : QString();
}

std::optional<std::int64_t> X11HotKeyCenter::keyCode(std::uint32_t nativeKeyCode) const
{
    return m_layout ? m_layout->keyCode(nativeKeyCode) : std::nullopt;
}

// Runs after reloadKeymap, as grabFor reads the new layout and masks. Erasing returns the next
// entry, so the loop moves on by itself only where the entry is kept.
void X11HotKeyCenter::refreshGrabs()
{
    for (auto it = m_registrations.begin(); it != m_registrations.end();) {
        auto& [identity, registration] = *it;
        const auto grab = grabFor(identity);
        if (grab && *grab == registration.grab) {
            ++it;
            continue;
        }
        releaseGrab(registration.grab);
        if (grab) {
            if (auto status = takeGrab(*grab, registration.typeAhead); status) {
                registration.grab = *grab;
                ++it;
                continue;
            }
        }
        logger().write(LogType::Error, "Dropped the hot key " + describe(identity) + " after a keymap change");
        it = m_registrations.erase(it);
    }
    updateHoldingPresses();
}

// A Control grab (4) with Num Lock on 16 is entered with the states 4, 6, 20 and 22. The set is
// built before the mutex is taken, so the reader waits only while it is moved into place.
void X11HotKeyCenter::updateHoldingPresses()
{
    std::set<std::pair<xcb_keycode_t, std::uint16_t>> presses;
    for (const auto& [identity, registration] : m_registrations) {
        if (registration.typeAhead != TypeAhead::Hold)
            continue;
        for (const auto locks : lockCombinations())
            presses.emplace(registration.grab.keyCode, static_cast<std::uint16_t>(registration.grab.modifiers | locks));
    }
    const std::lock_guard lock(m_holdingMutex);
    m_holdingPresses = std::move(presses);
}

// The events are passed on through a queued call, which keeps their order and returns without
// waiting for the main thread.
void X11HotKeyCenter::readEvents()
{
    // xcb hands each event to one reader, also those a reply on the main
    // thread brought in with it, and wakes this thread for them.
    while (xcb_generic_event_t* raw = xcb_wait_for_event(m_connection)) {
        // The queued call shares ownership, so the event lives until it has been handled, or until
        // the call is dropped together with the context.
        std::shared_ptr<xcb_generic_event_t> event(raw, &std::free);
        // The top bit marks events sent by a client through SendEvent, as the wake-up message is;
        // it is removed before types are compared.
        const auto type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE && m_stopping.load())
            return;
        // The window the held keys are for has the focus: they go on from
        // here, however busy the main thread is.
        if (type == XCB_FOCUS_IN) {
            const auto* focusIn = reinterpret_cast<const xcb_focus_in_event_t*>(raw);
            // With these details the focus follows the pointer or is nowhere, which does not mean
            // that the window itself was given the focus.
            const bool isPointerFocus = focusIn->detail == XCB_NOTIFY_DETAIL_POINTER
                || focusIn->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT || focusIn->detail == XCB_NOTIFY_DETAIL_NONE;
            if (focusIn->event == m_typeAheadWindow.load() && !isPointerFocus)
                m_hold->release();
            continue;
        }
        // The focus mask selects focus-out events too, and nothing here needs them.
        if (type == XCB_FOCUS_OUT)
            continue;
        // The freeze starts at the press, in the server: its clock starts
        // here, before the main thread has a say.
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(raw);
            const std::lock_guard lock(m_holdingMutex);
            // The lock bits stay in the state because the set lists every lock combination. Button
            // and group bits are cut off, or a press with a second layout active would not be
            // found.
            if (m_holdingPresses.contains({ press->detail, static_cast<std::uint16_t>(press->state & kRealModifiers) }))
                m_hold->begin();
        }
        QMetaObject::invokeMethod(m_mainContext.get(), [this, event] { handleEvent(*event); }, Qt::QueuedConnection);
    }
    // xcb_wait_for_event returns null when the connection has failed, so the loop ends here and
    // does not resume.
    QMetaObject::invokeMethod(m_mainContext.get(), [this] { connectionBroke(); }, Qt::QueuedConnection);
}

// The reader sleeps inside xcb_wait_for_event and sees m_stopping only when an event arrives. The
// flag is therefore set before the message is sent, and the flush makes sure it leaves before the
// join.
void X11HotKeyCenter::stopReading()
{
    if (!m_reader.joinable())
        return;
    m_stopping = true;
    // With an empty event mask the server sends the event to the window's
    // creator: this connection, whose reader it wakes.
    xcb_client_message_event_t wake {};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = m_wakeWindow;
    xcb_send_event(m_connection, 0, m_wakeWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(m_connection);
    m_reader.join();
}

void X11HotKeyCenter::thaw(KeyboardHold::End end)
{
    // The freeze ends for whatever this client's grabs froze; with nothing
    // frozen the request does nothing.
    xcb_allow_events(m_connection, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    if (end == KeyboardHold::End::LimitReached)
        logger().write(LogType::Info, "The keys typed after a hot key went on at the limit, with no window taking them");
}

// Types not named here are ignored. That includes errors of unchecked requests, which arrive with
// type 0.
void X11HotKeyCenter::handleEvent(const xcb_generic_event_t& event)
{
    const auto type = event.response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
        handleKeyPress(press.detail, press.state);
    } else if (type == XCB_KEY_RELEASE) {
        m_heldKeys.erase(reinterpret_cast<const xcb_key_release_event_t&>(event).detail);
    } else if (type == m_xkbEventBase) {
        handleXkbEvent(&event);
    }
}

void X11HotKeyCenter::connectionBroke()
{
    logger().write(LogType::Error, "The connection to the X display broke; global hot keys stopped");
    m_hold->release();
}

// Finds the registration for a press by its grab, since the map is ordered by hot key and not by
// keycode. The first match wins.
void X11HotKeyCenter::handleKeyPress(xcb_keycode_t key, std::uint16_t state)
{
    // A detectable auto-repeat is a second press without a release.
    if (!m_heldKeys.insert(key).second) {
        m_hold->release();
        return;
    }
    // Undoes what lockCombinations added: Control with Caps Lock and Num Lock is 4 + 2 + 16 = 22
    // and becomes 4 again, the value kept in the registration.
    const auto modifiers = static_cast<std::uint16_t>(state & kRealModifiers & ~(kLockMask | m_masks.numLock));
    const Grab pressed { key, modifiers };
    std::function<void()> action;
    TypeAhead typeAhead = TypeAhead::PassOn;
    for (const auto& [identity, registration] : m_registrations) {
        if (registration.grab == pressed) {
            // Copied, so that the function stays alive even when the action unregisters its own
            // hot key.
            action = registration.action;
            typeAhead = registration.typeAhead;
            break;
        }
    }
    // Only a registration that holds the keys typed after it keeps them
    // (a press can outlive the registration it was grabbed for).
    if (typeAhead != TypeAhead::Hold)
        m_hold->release();
    // Run after the search: the action may change the registrations.
    if (action)
        action();
}

// All XKB events share one response type, so the second byte picks the case. Events of other
// keyboard devices are dropped, as m_layout describes only m_deviceId.
void X11HotKeyCenter::handleXkbEvent(const xcb_generic_event_t* event)
{
    const auto* head = reinterpret_cast<const XkbEventHead*>(event);
    if (head->deviceId != m_deviceId)
        return;
    switch (head->xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        reloadKeymap();
        refreshGrabs();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if (m_layout) {
            m_layout->updateState(state->baseMods, state->latchedMods, state->lockedMods, state->baseGroup,
                state->latchedGroup, state->lockedGroup);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace Platform
