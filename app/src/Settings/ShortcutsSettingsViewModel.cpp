#include <TolvanApp/Settings/ShortcutsSettingsViewModel.h>

#include <TolvanApp/SettingsKeys.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanShortcut/GlobalShortcutMonitor.h>

#include <Platform/HotKeyCenter.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/UserDefaults.h>

namespace Tolvan {

ShortcutsSettingsViewModel::ShortcutsSettingsViewModel(SettingsEnvironment environment)
    : m_environment(std::move(environment))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Platform::UserDefaults& defaults = *m_environment.defaults;
    m_activation.set(Settings::read(defaults, Settings::activationShortcut()));
    m_stack.set(Settings::read(defaults, Settings::stackShortcut()));
    m_nextPinboard.set(Settings::read(defaults, Settings::showNextPinboard()));
    m_previousPinboard.set(Settings::read(defaults, Settings::showPreviousPinboard()));
    m_quickZorir.set(Settings::read(defaults, Settings::quickZorirModifierFlags()));
    m_plainText.set(Settings::read(defaults, Settings::plainTextModeModifierFlags()));
    updateProblems();
    if (m_environment.globalShortcuts) {
        // Cancelled with the model: the member is the last, so it goes first.
        m_refusals = m_environment.globalShortcuts->refusalChanges().sink([this](const Shortcut&) { updateProblems(); });
    }
}

void ShortcutsSettingsViewModel::updateProblems()
{
    const auto problem = [this](const std::optional<Shortcut>& shortcut) -> std::optional<QString> {
        if (!shortcut || !m_environment.globalShortcuts)
            return std::nullopt;
        const auto refusal = m_environment.globalShortcuts->refusal(*shortcut);
        if (!refusal)
            return std::nullopt;
        if (hasCode(*refusal, Platform::HotKeyErrorCode::Taken))
            return Localized::Settings::Shortcuts::notWorkingTaken();
        return Localized::Settings::Shortcuts::notWorking();
    };
    const auto activation = problem(m_activation.value());
    if (activation != m_activationProblem.value())
        m_activationProblem.set(activation);
    const auto stack = problem(m_stack.value());
    if (stack != m_stackProblem.value())
        m_stackProblem.set(stack);
}

const std::vector<TolvanShortcut::ModifierFlags>& ShortcutsSettingsViewModel::quickZorirModifierOptions()
{
    // Shift with a digit types a symbol on most layouts, so it is no choice.
    static const std::vector<ModifierFlags> options { ModifierFlags { ModifierFlags::kCommand },
        ModifierFlags { ModifierFlags::kControl }, ModifierFlags { ModifierFlags::kOption } };
    return options;
}

const std::vector<TolvanShortcut::ModifierFlags>& ShortcutsSettingsViewModel::plainTextModifierOptions()
{
    static const std::vector<ModifierFlags> options { ModifierFlags { ModifierFlags::kCommand },
        ModifierFlags { ModifierFlags::kShift }, ModifierFlags { ModifierFlags::kControl },
        ModifierFlags { ModifierFlags::kOption } };
    return options;
}

std::optional<QString> ShortcutsSettingsViewModel::setActivationShortcut(const std::optional<Shortcut>& shortcut)
{
    if (shortcut && shortcut == m_stack.value())
        return Localized::Settings::Shortcuts::activateTolvanStack();
    m_activation.set(shortcut);
    // The write has the program register it again; a refusal of the new
    // one also comes through the monitor.
    Settings::write(*m_environment.defaults, Settings::activationShortcut(), shortcut);
    updateProblems();
    return std::nullopt;
}

std::optional<QString> ShortcutsSettingsViewModel::setStackShortcut(const std::optional<Shortcut>& shortcut)
{
    if (shortcut && shortcut == m_activation.value())
        return Localized::Settings::Shortcuts::activateTolvan();
    m_stack.set(shortcut);
    Settings::write(*m_environment.defaults, Settings::stackShortcut(), shortcut);
    updateProblems();
    return std::nullopt;
}

void ShortcutsSettingsViewModel::setNextPinboardShortcut(const std::optional<Shortcut>& shortcut)
{
    m_nextPinboard.set(shortcut);
    Settings::write(*m_environment.defaults, Settings::showNextPinboard(), shortcut);
}

void ShortcutsSettingsViewModel::setPreviousPinboardShortcut(const std::optional<Shortcut>& shortcut)
{
    m_previousPinboard.set(shortcut);
    Settings::write(*m_environment.defaults, Settings::showPreviousPinboard(), shortcut);
}

void ShortcutsSettingsViewModel::setQuickZorirModifier(ModifierFlags flags)
{
    m_quickZorir.set(flags);
    Settings::write(*m_environment.defaults, Settings::quickZorirModifierFlags(), flags);
}

void ShortcutsSettingsViewModel::setPlainTextModifier(ModifierFlags flags)
{
    m_plainText.set(flags);
    Settings::write(*m_environment.defaults, Settings::plainTextModeModifierFlags(), flags);
}

} // namespace Tolvan
