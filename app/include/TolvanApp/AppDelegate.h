#pragma once

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemConfiguration.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Cancellable.h>

#include <memory>
#include <vector>

namespace Platform {
class UserDefaults;
}

namespace Tolvan {

// Brings the system up in a fixed order once the event loop runs. Main thread
// only; one instance for the life of the process.
class AppDelegate {
public:
    AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();

private:
    void configureServices();
    void setAnalyticsProperties();
    void configureCoreStore();
    void startApplication();

    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
    TolvanDI::Injected<std::shared_ptr<TolvanCore::ItemConfiguration>> m_itemConfiguration {
        TolvanCore::itemConfiguration
    };
    TolvanDI::Injected<std::shared_ptr<TolvanCore::PasteboardHistoryManager>> m_pasteboardHistoryManager {
        TolvanCore::pasteboardHistoryManager
    };
    TolvanLogging::InjectedLogger m_logger { "AppDelegate" };
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    // Settings observations kept for the life of the process.
    std::vector<Platform::AnyCancellable> m_observations;
};

} // namespace Tolvan
