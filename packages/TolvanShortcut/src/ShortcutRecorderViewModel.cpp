#include <TolvanShortcut/ShortcutRecorderViewModel.h>

#include <TolvanShortcut/DIRegistrations.h>

#include "KeyNames.h"

#include <Platform/Beep.h>
#include <Platform/MainThreadCheck.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanLogging/InjectedLogger.h>

namespace TolvanShortcut {

namespace {

// Recording starts and ends on clicks and keys that leave no other trace
// outside the button: the debug log keeps them.
TolvanLogging::InjectedLogger& logger()
{
    static TolvanLogging::InjectedLogger instance { "ShortcutRecorder" };
    return instance;
}

constexpr std::uint64_t kHeldModifiers
    = ModifierFlags::kShift | ModifierFlags::kControl | ModifierFlags::kOption | ModifierFlags::kCommand;

bool isClearingKey(std::int64_t keyCode)
{
    return keyCode == Shortcut::Key::kDelete.keyCode || keyCode == Shortcut::Key::kForwardDelete.keyCode
        || keyCode == Shortcut::Key::kEscape.keyCode;
}

// The key of the key named "w" or "q": the window's own close and quit keys,
// which recording must not take from it.
bool isCloseOrQuitKey(std::int64_t keyCode)
{
    return keyCode == Shortcut::Key("w").keyCode || keyCode == Shortcut::Key("q").keyCode;
}

ShortcutRecorderViewModel::Title titleOf(const Shortcut& shortcut)
{
    return { ShortcutRecorderViewModel::Title::Kind::Shortcut, {},
        shortcut.modifierFlags().displayString(ModifierFormat::Short), shortcut.keyName() };
}

ShortcutRecorderViewModel::Title textTitle(const QString& text)
{
    return { ShortcutRecorderViewModel::Title::Kind::Text, text, {}, {} };
}

} // namespace

ShortcutRecorderViewModel::ShortcutRecorderViewModel(std::optional<Shortcut> shortcut, OnDetect onDetect)
    : state(shortcut ? State::shortcut(*shortcut) : State::empty())
    , m_shortcutValidator(TolvanShortcut::shortcutValidator)
    , m_onDetect(std::move(onDetect))
    , m_self(std::make_shared<ShortcutRecorderViewModel*>(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
}

ShortcutRecorderViewModel::~ShortcutRecorderViewModel()
{
    m_self.reset();
    stopRecording(std::nullopt);
}

ShortcutRecorderViewModel::Title ShortcutRecorderViewModel::title() const
{
    const State current = state.value();
    switch (current.kind) {
    case State::Kind::Shortcut:
        return titleOf(*current.current);
    case State::Kind::Record:
        if (current.pending) {
            Title pending = titleOf(*current.pending);
            if (!(pending.modifiers + pending.key).isEmpty())
                return pending;
        }
        return textTitle(Localized::ShortcutRecorder::recording());
    case State::Kind::Empty:
        break;
    }
    return textTitle(Localized::ShortcutRecorder::none());
}

void ShortcutRecorderViewModel::toggleRecording()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const State current = state.value();
    if (current.kind == State::Kind::Record) {
        stopRecording(keptState());
        return;
    }
    state = State::record(current.kind == State::Kind::Shortcut ? current.current : std::nullopt, std::nullopt);
    stopRecording(std::nullopt);
    std::weak_ptr<ShortcutRecorderViewModel*> weakSelf = m_self;
    m_eventMonitor = Platform::LocalEventMonitors::shared().add(kEventMask,
        [weakSelf](const Platform::Event& event) -> std::optional<Platform::Event> {
            const auto self = weakSelf.lock();
            if (!self)
                return std::nullopt;
            return (*self)->handleEvent(event);
        });
    logger()->debug("Recording a shortcut");
}

void ShortcutRecorderViewModel::removeShortcut()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    state = State::empty();
    stopRecording(std::nullopt);
    if (m_onClear)
        m_onClear();
}

std::optional<Platform::Event> ShortcutRecorderViewModel::handleEvent(const Platform::Event& event)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const std::int64_t keyCode = event.keyCode.value_or(kNotFoundKeyCode);
    // Only the modifiers a user holds count here: the events layer sets no
    // bit for Num Lock, and Caps Lock or the keypad are lock and device
    // state, so Delete, Forward Delete and Escape on their own always clear.
    if (event.type == Platform::EventType::KeyDown && (event.modifierFlags & kHeldModifiers) == 0
        && isClearingKey(keyCode)) {
        // Escape gives up, as a second click does: the owner keeps its
        // shortcut, so the recorder shows it again rather than "None".
        const bool givesUp = keyCode == Shortcut::Key::kEscape.keyCode;
        stopRecording(givesUp ? keptState() : State::empty());
        if (!givesUp && m_onClear)
            m_onClear();
        return std::nullopt;
    }
    const std::uint64_t modifiers = event.modifierFlags & ModifierFlags::kDeviceIndependentMask
        & ~(ModifierFlags::kNumericPad | ModifierFlags::kFunction);
    if (modifiers == 0)
        return std::nullopt;

    if (modifiers == ModifierFlags::kCommand && isCloseOrQuitKey(keyCode)) {
        stopRecording(State::empty());
        return event;
    }
    const Shortcut typed(keyCode, modifiers);
    if (event.type == Platform::EventType::FlagsChanged || typed.keyName().isEmpty()) {
        state = State::record(state.value().current, typed);
        return std::nullopt;
    }
    if (!m_shortcutValidator->isValid(keyCode, ModifierFlags { modifiers })) {
        Platform::beep();
        return event;
    }
    if (auto taken = m_shortcutValidator->isTakenBySystem(keyCode, ModifierFlags { modifiers })) {
        // The owner hears nothing and keeps what it had: so does the title.
        stopRecording(keptState());
        shortcutValidatorError = std::move(taken);
        return std::nullopt;
    }
    if (m_onDetect)
        m_onDetect(typed);
    stopRecording(State::shortcut(typed));
    return std::nullopt;
}

ShortcutRecorderViewModel::State ShortcutRecorderViewModel::keptState() const
{
    const State current = state.value();
    return current.current ? State::shortcut(*current.current) : State::empty();
}

void ShortcutRecorderViewModel::stopRecording(std::optional<State> newState)
{
    if (newState)
        state = *newState;
    if (const auto token = std::exchange(m_eventMonitor, std::nullopt)) {
        Platform::LocalEventMonitors::shared().remove(*token);
        logger()->debug("Recording ended");
    }
}

} // namespace TolvanShortcut
