#include <TolvanApp/Settings/ShortcutsSettingsViewModel.h>

#include <TolvanApp/SettingsKeys.h>

#include <TolvanAccessibilityAccess/SessionType.h>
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
        if (hasCode(*refusal, Platform::HotKeyErrorCode::DesktopRefused)
            || hasCode(*refusal, Platform::HotKeyErrorCode::DesktopUnbound))
            return Localized::Settings::Shortcuts::notWorkingDesktop();
        return Localized::Settings::Shortcuts::notWorking();
    };
    const auto activation = problem(m_activation.value());
    if (activation != m_activationProblem.value())
        m_activationProblem.set(activation);
    const auto stack = problem(m_stack.value());
    if (stack != m_stackProblem.value())
        m_stackProblem.set(stack);

    const auto binding = [](const std::optional<QString>& trigger) -> std::optional<QString> {
        if (!trigger)
            return std::nullopt;
        return Localized::Settings::Shortcuts::boundByDesktop(*trigger);
    };
    const auto activationBinding = binding(activationTrigger());
    if (activationBinding != m_activationBinding.value())
        m_activationBinding.set(activationBinding);
    const auto stackBinding = binding(stackTrigger());
    if (stackBinding != m_stackBinding.value())
        m_stackBinding.set(stackBinding);
}

std::optional<QString> ShortcutsSettingsViewModel::activationTrigger() const
{
    const auto& shortcut = m_activation.value();
    if (!shortcut || !m_environment.globalShortcuts || !m_environment.globalShortcuts->isBoundByDesktop())
        return std::nullopt;
    return m_environment.globalShortcuts->desktopTrigger(*shortcut);
}

std::optional<QString> ShortcutsSettingsViewModel::stackTrigger() const
{
    const auto& shortcut = m_stack.value();
    if (!shortcut || !m_environment.globalShortcuts || !m_environment.globalShortcuts->isBoundByDesktop())
        return std::nullopt;
    return m_environment.globalShortcuts->desktopTrigger(*shortcut);
}

bool ShortcutsSettingsViewModel::canConfigureInDesktop() const
{
    return m_environment.globalShortcuts && m_environment.globalShortcuts->canConfigureInDesktop();
}

void ShortcutsSettingsViewModel::configureInDesktop()
{
    if (canConfigureInDesktop())
        m_environment.globalShortcuts->configureInDesktop();
}

std::optional<ShortcutsSettingsViewModel::DesktopBindingGuide> ShortcutsSettingsViewModel::desktopBindingGuide() const
{
    // An X11 grab works in an X11 session, and the portal binds them where
    // there is one: only a Wayland desktop without it needs the user's hand.
    if (!TolvanAccessibilityAccess::isNativeWaylandSession())
        return std::nullopt;
    if (m_environment.globalShortcuts && m_environment.globalShortcuts->isBoundByDesktop())
        return std::nullopt;
    return desktopBindingGuide(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), m_activation.value(), m_stack.value());
}

namespace {

// Sway's words for a shortcut: Mod4 (Super), Ctrl, Mod1 (Alt), Shift, then
// the key's keysym as the layout names it ("Mod4+Shift+v").
QString swayChord(const TolvanShortcut::Shortcut& shortcut)
{
    QStringList parts;
    const std::uint64_t flags = shortcut.internalModifiers;
    if (flags & Platform::HotKey::kControl)
        parts << QStringLiteral("Mod4");
    if (flags & Platform::HotKey::kCommand)
        parts << QStringLiteral("Ctrl");
    if (flags & Platform::HotKey::kOption)
        parts << QStringLiteral("Mod1");
    if (flags & Platform::HotKey::kShift)
        parts << QStringLiteral("Shift");
    const QString key = shortcut.keyName().toLower();
    // A key the layout cannot name gives no line sway could read.
    if (key.isEmpty())
        return {};
    parts << key;
    return parts.join(u'+');
}

} // namespace

ShortcutsSettingsViewModel::DesktopBindingGuide ShortcutsSettingsViewModel::desktopBindingGuide(
    const QString& currentDesktop, const std::optional<Shortcut>& activation, const std::optional<Shortcut>& stack)
{
    const QString activationCommand = QStringLiteral("tolvan");
    const QString stackCommand = QStringLiteral("tolvan stack");
    const QStringList desktops = currentDesktop.toLower().split(u':', Qt::SkipEmptyParts);
    if (desktops.contains(QLatin1String("sway"))) {
        // Sway's own lines, with the chords the user chose here.
        const auto line = [](const std::optional<Shortcut>& shortcut, const QString& fallback, const QString& command) {
            const QString chord = shortcut ? swayChord(*shortcut) : QString();
            return QStringLiteral("bindsym %1 exec %2").arg(chord.isEmpty() ? fallback : chord, command);
        };
        return { Localized::Settings::Shortcuts::DesktopBinding::sway(),
            line(activation, QStringLiteral("Mod4+Shift+v"), activationCommand) + u'\n'
                + line(stack, QStringLiteral("Mod4+Shift+c"), stackCommand) };
    }
    const QString commands = activationCommand + u'\n' + stackCommand;
    if (desktops.contains(QLatin1String("gnome")))
        return { Localized::Settings::Shortcuts::DesktopBinding::gnome(), commands };
    return { Localized::Settings::Shortcuts::DesktopBinding::other(), commands };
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
