#pragma once

#include <TolvanAnalytics/Analytics.h>

#include <Platform/Published.h>

#include <TolvanDI/Injected.h>

#include <functional>
#include <memory>
#include <string>

namespace TolvanAccessibilityAccess {

// The answer of the zorir-to-other-apps screen.
struct ZorirToOtherAppsResult {
    enum class Kind {
        CopyToClipboard,
        EnableAccessibilityAccess,
    };
    Kind kind { Kind::EnableAccessibilityAccess };
    // CopyToClipboard only: the user asked not to be asked again.
    bool doNotAskAgain { false };

    static ZorirToOtherAppsResult copyToClipboard(bool doNotAskAgain) { return { Kind::CopyToClipboard, doNotAskAgain }; }
    static ZorirToOtherAppsResult enableAccessibilityAccess() { return {}; }

    // The analytics value: "copy_to_clipboard", "copy_to_clipboard_and_dont_ask_again" or
    // "enable_accessibility_access".
    std::string description() const;

    bool operator==(const ZorirToOtherAppsResult&) const = default;
};

// Asks, when a zorir cannot go into the front application, whether to set
// direct zorir up or just copy. Each press sends one analytics event, then
// calls the completion.
//
// Main thread only. Owned by its presentation; keeps no reference to it.
class ZorirToOtherAppsViewModel final {
public:
    using Completion = std::function<void(const ZorirToOtherAppsResult&)>;

    explicit ZorirToOtherAppsViewModel(Completion completion);
    ZorirToOtherAppsViewModel(const ZorirToOtherAppsViewModel&) = delete;
    ZorirToOtherAppsViewModel& operator=(const ZorirToOtherAppsViewModel&) = delete;

    Platform::Published<bool> doNotAskAgain { false };

    void selectEnableAccessibilityAccess();
    void selectCopyToClipboard();

private:
    void send(const ZorirToOtherAppsResult& result);

    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics;
    Completion m_completion;
};

} // namespace TolvanAccessibilityAccess
