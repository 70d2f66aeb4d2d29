#pragma once

#include <TolvanApp/Settings/SettingsEnvironment.h>

#include <TolvanShortcut/ModifierFlags.h>
#include <TolvanShortcut/Shortcut.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>

#include <QString>

#include <optional>
#include <vector>

namespace Tolvan {

// The Shortcuts pane's state: the two global shortcuts, the two pinboard
// shortcuts and the quick-zorir and plain-text modifiers. Read once when
// made; each change is stored at once, and the program's observers of the
// keys act on it (the global ones are registered again).
//
// The two global shortcuts may not share a chord: registering one would
// replace the other, which would silently stop working. Such a change is
// refused and the stored value stays.
//
// A global shortcut the desktop refused (another program holds it) does
// nothing; the model says so, following the monitor while it lives.
//
// Main thread only. Made with the settings window's model, released with it.
class ShortcutsSettingsViewModel final {
public:
    using Shortcut = TolvanShortcut::Shortcut;
    using ModifierFlags = TolvanShortcut::ModifierFlags;

    explicit ShortcutsSettingsViewModel(SettingsEnvironment environment);

    const Platform::Published<std::optional<Shortcut>>& activationShortcut() const { return m_activation; }
    const Platform::Published<std::optional<Shortcut>>& stackShortcut() const { return m_stack; }
    const Platform::Published<std::optional<Shortcut>>& nextPinboardShortcut() const { return m_nextPinboard; }
    const Platform::Published<std::optional<Shortcut>>& previousPinboardShortcut() const { return m_previousPinboard; }
    const Platform::Published<ModifierFlags>& quickZorirModifier() const { return m_quickZorir; }
    const Platform::Published<ModifierFlags>& plainTextModifier() const { return m_plainText; }
    // Why the global shortcut does nothing ("Not working: another program
    // already uses this shortcut."), or nothing while it works.
    const Platform::Published<std::optional<QString>>& activationProblem() const { return m_activationProblem; }
    const Platform::Published<std::optional<QString>>& stackProblem() const { return m_stackProblem; }

    // What the desktop bound for the global shortcut where it binds them
    // itself ("Your desktop runs it with Ctrl+Alt+V."), or nothing.
    const Platform::Published<std::optional<QString>>& activationBinding() const { return m_activationBinding; }
    const Platform::Published<std::optional<QString>>& stackBinding() const { return m_stackBinding; }
    // The keys the desktop bound, in its words, for the recorder to show.
    std::optional<QString> activationTrigger() const;
    std::optional<QString> stackTrigger() const;
    // Whether the desktop has a dialog of its own for our shortcuts, and
    // opening it.
    bool canConfigureInDesktop() const;
    void configureInDesktop();

    // In a Wayland session without a shortcut portal, what to bind on this
    // desktop: the words for it, and the commands (or sway's lines) ready
    // to copy.
    struct DesktopBindingGuide {
        QString text;
        QString commands;
        bool operator==(const DesktopBindingGuide&) const = default;
    };
    std::optional<DesktopBindingGuide> desktopBindingGuide() const;
    // The same for a desktop named as XDG_CURRENT_DESKTOP names it.
    static DesktopBindingGuide desktopBindingGuide(const QString& currentDesktop,
        const std::optional<Shortcut>& activation, const std::optional<Shortcut>& stack);

    // Ctrl, Super, Alt: the modifiers a digit can go with.
    static const std::vector<ModifierFlags>& quickZorirModifierOptions();
    // Ctrl, Shift, Super, Alt.
    static const std::vector<ModifierFlags>& plainTextModifierOptions();

    // Stores the shortcut, or refuses it when the other global shortcut
    // already has that chord: then nothing changes and the other's title
    // ("Activate Tolvan Stack") comes back.
    [[nodiscard]] std::optional<QString> setActivationShortcut(const std::optional<Shortcut>& shortcut);
    [[nodiscard]] std::optional<QString> setStackShortcut(const std::optional<Shortcut>& shortcut);
    void setNextPinboardShortcut(const std::optional<Shortcut>& shortcut);
    void setPreviousPinboardShortcut(const std::optional<Shortcut>& shortcut);
    void setQuickZorirModifier(ModifierFlags flags);
    void setPlainTextModifier(ModifierFlags flags);

private:
    void updateProblems();

    SettingsEnvironment m_environment;
    Platform::Published<std::optional<Shortcut>> m_activation;
    Platform::Published<std::optional<Shortcut>> m_stack;
    Platform::Published<std::optional<Shortcut>> m_nextPinboard;
    Platform::Published<std::optional<Shortcut>> m_previousPinboard;
    Platform::Published<ModifierFlags> m_quickZorir;
    Platform::Published<ModifierFlags> m_plainText;
    Platform::Published<std::optional<QString>> m_activationProblem;
    Platform::Published<std::optional<QString>> m_stackProblem;
    Platform::Published<std::optional<QString>> m_activationBinding;
    Platform::Published<std::optional<QString>> m_stackBinding;
    Platform::AnyCancellable m_refusals;
};

} // namespace Tolvan
