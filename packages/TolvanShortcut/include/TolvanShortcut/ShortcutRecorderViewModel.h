#pragma once

#include <TolvanShortcut/Shortcut.h>
#include <TolvanShortcut/ShortcutValidator.h>

#include <Platform/Event.h>
#include <Platform/LocalEventMonitors.h>
#include <Platform/Published.h>

#include <TolvanDI/Injected.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace TolvanShortcut {

// The state machine behind the shortcut recorder button: which shortcut is
// shown, whether the user is typing a new one, and the last "taken" failure.
// While recording it watches the application's own key presses and modifier
// changes through the events layer's local monitor, checks what the user
// types with the ShortcutValidator and hands an accepted, free shortcut to
// its owner through `onDetect`; storing and registering it are the owner's
// business. The owner hears of nothing else: clearing changes only what the
// recorder shows.
//
// Main thread only. Identity type, owned by its view. The monitor's handler
// holds the view model weakly and the destructor removes the monitor, so an
// installed monitor never outlives it. An invalid combination beeps and keeps
// recording; a taken one ends recording, back on the shortcut shown before,
// and publishes the validator's error. Escape, like a second click, goes
// back to that shortcut too; Delete and Forward Delete clear.
class ShortcutRecorderViewModel final {
public:
    // Key-down and flags-changed events.
    static constexpr std::uint64_t kEventMask = Platform::EventMask::kKeyDown | Platform::EventMask::kFlagsChanged;

    struct State {
        enum class Kind {
            Empty,
            Shortcut,
            Record,
        };
        Kind kind { Kind::Empty };
        // The shortcut shown (Shortcut), or the one shown before recording
        // began (Record).
        std::optional<TolvanShortcut::Shortcut> current;
        // Record only: the modifiers held so far, with the key that came with
        // them.
        std::optional<TolvanShortcut::Shortcut> pending;

        static State empty() { return {}; }
        static State shortcut(TolvanShortcut::Shortcut value) { return { Kind::Shortcut, value, std::nullopt }; }
        static State record(std::optional<TolvanShortcut::Shortcut> current,
            std::optional<TolvanShortcut::Shortcut> pending)
        {
            return { Kind::Record, current, pending };
        }

        bool operator==(const State&) const = default;
    };

    // The button's text: one text, or a shortcut as its modifier symbols
    // ("⇧⌘") and its key's name.
    struct Title {
        enum class Kind {
            Text,
            Shortcut,
        };
        Kind kind { Kind::Text };
        QString text;
        QString modifiers;
        QString key;

        bool operator==(const Title&) const = default;
    };

    using OnDetect = std::function<void(const TolvanShortcut::Shortcut&)>;
    using OnClear = std::function<void()>;

    ShortcutRecorderViewModel(std::optional<TolvanShortcut::Shortcut> shortcut, OnDetect onDetect);
    ~ShortcutRecorderViewModel();
    ShortcutRecorderViewModel(const ShortcutRecorderViewModel&) = delete;
    ShortcutRecorderViewModel& operator=(const ShortcutRecorderViewModel&) = delete;

    Platform::Published<State> state;
    Platform::Published<std::optional<ShortcutValidatorError>> shortcutValidatorError;

    Title title() const;
    bool isMonitoring() const { return m_eventMonitor.has_value(); }

    // The main button: starts recording, or cancels it back to what was shown.
    void toggleRecording();
    // The remove button.
    void removeShortcut();
    // Called when the user clears the shortcut (the remove button, or Delete
    // or Forward Delete while recording), so that an owner that stores it
    // stores none: a "None" on screen that still fires would mislead.
    // Escape gives up instead and calls nothing.
    void setOnClear(OnClear onClear) { m_onClear = std::move(onClear); }
    // The local monitor's handler: the event to let it go on, nothing to
    // swallow it.
    std::optional<Platform::Event> handleEvent(const Platform::Event& event);

private:
    void stopRecording(std::optional<State> newState);
    // What recording gives back when it ends without a new shortcut: the
    // one shown before it began.
    State keptState() const;

    TolvanDI::Injected<std::shared_ptr<ShortcutValidator>> m_shortcutValidator;
    OnDetect m_onDetect;
    OnClear m_onClear;
    std::optional<Platform::LocalEventMonitors::Token> m_eventMonitor;
    // What the monitor's handler reaches the view model through; it expires
    // with the view model.
    std::shared_ptr<ShortcutRecorderViewModel*> m_self;
};

} // namespace TolvanShortcut
