#include <TolvanOnboarding/SetupViewModel.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanOnboarding {

namespace {

TolvanLogging::InjectedLogger& logger()
{
    static TolvanLogging::InjectedLogger instance { "SetupViewModel" };
    return instance;
}

} // namespace

SetupViewModel::SetupViewModel(std::shared_ptr<PresentationContext> presentationContext,
    std::optional<TolvanShortcut::Shortcut> activationShortcut, std::shared_ptr<OnboardingOutputImpl> output)
    : m_presentationContext(std::move(presentationContext))
    , m_activationShortcut(activationShortcut)
    , m_output(std::move(output))
    , m_syncManager(TolvanCore::syncManager)
    , m_lifetime(std::make_shared<SetupViewModel*>(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_syncSwitchSubscription = m_syncIsEnabled.publisher().sink(
        [this, previous = std::make_shared<bool>(m_syncIsEnabled.value())](const bool& isOn) {
            if (isOn == *previous)
                return;
            *previous = isOn;
            syncSwitchChanged(isOn);
        });
}

SetupViewModel::~SetupViewModel() = default;

void SetupViewModel::syncSwitchChanged(bool isOn)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Any answer still on its way belongs to an older state of the switch.
    const int check = ++m_check;
    if (!isOn)
        return;
    // May answer before it returns (no identity at all) or later on the main queue.
    TolvanCore::SyncManager::checkCloudKitAvailability(
        [weakSelf = std::weak_ptr(m_lifetime), check](bool isUsable, std::optional<Platform::Error> error) {
            if (const auto self = weakSelf.lock())
                (**self).availabilityAnswered(check, isUsable, error);
        });
}

void SetupViewModel::availabilityAnswered(int check, bool isUsable, const std::optional<Platform::Error>& error)
{
    // An answer may come long after the switch: the log says when it did.
    logger()->debug(isUsable ? "Sync availability answered: usable" : "Sync availability answered: not usable");
    if (check != m_check || isUsable || !error || !m_syncIsEnabled.value() || !m_isScreenShown)
        return;
    m_cloudKitAvailabilityError.set(error);
}

void SetupViewModel::continueTapped()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    applyChoices();
    m_presentationContext->showNextScreen();
}

void SetupViewModel::applyChoices()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const bool sync = m_syncIsEnabled.value();
    m_syncManager->setEnabled(sync);
    m_syncManager->sync();
    m_output->setICloudSyncIsEnabled(sync);
    m_output->setOpenAtLoginIsEnabled(m_openAtLoginIsEnabled.value());
    m_output->setActivationShortcut(m_activationShortcut);
}

void SetupViewModel::handleCloudKitAlert(bool openSystemSettings)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Linux has no account pane: the sync server is named in the settings
    // and its password lives in the keyring, both outside this screen.
    (void)openSystemSettings;
    m_syncIsEnabled.set(false);
    m_cloudKitAvailabilityError.set(std::nullopt);
}

} // namespace TolvanOnboarding
