#include <TolvanAccessibilityAccess/DIRegistrations.h>

#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>
#include <TolvanAccessibilityAccess/EnableAccessibilityAccessView.h>
#include <TolvanAccessibilityAccess/FrontApplicationsImpl.h>

#include <TolvanRouting/EmptyTransition.h>
#include <TolvanRouting/Router.h>

#include <TolvanAccessibilityAccess/SessionType.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/KeyEventsImpl.h>
#include <Platform/PortalKeyEvents.h>
#include <Platform/UserDefaults.h>
#include <Platform/VirtualKeyboardKeyEvents.h>
#include <Platform/WaylandSession.h>

#include <QDBusConnection>
#include <Platform/WorkspaceImpl.h>

#include <QVBoxLayout>
#include <QWidget>

namespace TolvanAccessibilityAccess {

namespace {

// The RemoteDesktop portal's permission, kept in the user's defaults.
Platform::KeyPostingPermissionStore permissionStore()
{
    const QString tokenKey = QStringLiteral("remote-desktop-restore-token");
    const QString refusedKey = QStringLiteral("remote-desktop-refused");
    Platform::KeyPostingPermissionStore store;
    store.loadToken = [tokenKey] { return Platform::UserDefaults::standard()->string(tokenKey); };
    store.saveToken = [tokenKey](const std::optional<QString>& token) {
        if (token)
            Platform::UserDefaults::standard()->set(tokenKey, Platform::DefaultsValue(*token));
        else
            Platform::UserDefaults::standard()->remove(tokenKey);
    };
    store.loadRefused = [refusedKey] { return Platform::UserDefaults::standard()->boolean(refusedKey); };
    store.saveRefused = [refusedKey](bool refused) {
        Platform::UserDefaults::standard()->set(refusedKey, Platform::DefaultsValue(refused));
    };
    return store;
}

// Keeps the onboarding screen's view model for as long as the screen lives.
class OnboardingAccessView final : public QWidget {
public:
    explicit OnboardingAccessView(std::function<void(EnableAccessibilityAccessResult)> completion)
        : m_viewModel(std::make_unique<EnableAccessibilityAccessViewModel>(
              EnableAccessibilityAccessViewModel::Configuration::Onboarding, std::move(completion)))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new EnableAccessibilityAccessView(*m_viewModel, this);
        layout->addWidget(m_view);
    }
    // The screen goes before the view model it watches.
    ~OnboardingAccessView() override { delete m_view; }

private:
    std::unique_ptr<EnableAccessibilityAccessViewModel> m_viewModel;
    EnableAccessibilityAccessView* m_view { nullptr };
};

} // namespace

std::shared_ptr<AccessibilityService> accessibilityService(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<AccessibilityService> {
        auto keyEvents = std::make_shared<Platform::KeyEventsImpl>();
        if (!isNativeWaylandSession())
            return std::make_shared<AccessibilityServiceImpl>(std::move(keyEvents));
        TolvanLogging::InjectedLogger logger { "AccessibilityServiceImpl" };
        // The order of choice: the compositor's virtual keyboard, the
        // desktop's portal, and else XTest, which reaches XWayland's windows.
        if (std::shared_ptr<Platform::KeyEvents> virtualKeyboard
            = Platform::VirtualKeyboardKeyEvents::open(Platform::waylandSession().connection)) {
            logger->info("Keystrokes into Wayland windows: the compositor's virtual keyboard");
            return std::make_shared<AccessibilityServiceImpl>(std::move(keyEvents), std::move(virtualKeyboard), nullptr);
        }
        if (!Platform::PortalKeyEvents::isOffered(QDBusConnection::sessionBus())) {
            logger->info("Keystrokes into Wayland windows: none (no virtual keyboard, no RemoteDesktop portal); XTest for XWayland windows");
            return std::make_shared<AccessibilityServiceImpl>(std::move(keyEvents));
        }
        logger->info("Keystrokes into Wayland windows: the desktop's RemoteDesktop portal");
        auto portal = std::make_shared<Platform::PortalKeyEvents>(QDBusConnection::sessionBus(), permissionStore());
        // A permission kept from an earlier start comes back without a dialog.
        portal->restore();
        return std::make_shared<AccessibilityServiceImpl>(std::move(keyEvents), std::move(portal));
    });
}

std::shared_ptr<TolvanRouting::URLRoute> urlRoute(const TolvanDI::DI&)
{
    auto transition = std::make_shared<TolvanRouting::EmptyTransition>();
    transition->setAnimated(false);
    return std::make_shared<TolvanRouting::Router>(std::move(transition));
}

std::shared_ptr<FrontApplications> frontApplications(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<FrontApplications> {
        return std::make_shared<FrontApplicationsImpl>(std::make_shared<Platform::WorkspaceImpl>());
    });
}

std::unique_ptr<AccessibilityAccessPresenter> makeAccessibilityAccessPresenter()
{
    return std::make_unique<AccessibilityAccessPresenterImpl>();
}

OnboardingAccessViewFactory makeOnboardingAccessView()
{
    return [](std::function<void(EnableAccessibilityAccessResult)> completion) -> QWidget* {
        return new OnboardingAccessView(std::move(completion));
    };
}

} // namespace TolvanAccessibilityAccess
