#include "../../tests/Settings/SettingsTestSupport.h"

#include <TolvanApp/Settings/GeneralSettingsPane.h>

#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>

#include <Platform/KeyEventsImpl.h>

#include <QAbstractButton>

#include <memory>

namespace Tolvan {
namespace {

using GeneralSettingsX11Test = SettingsTesting::SettingsFixture;

// On an X server with XTEST, keystrokes may be posted: direct zorir needs
// nothing more, so neither the badge nor the request shows.
TEST_F(GeneralSettingsX11Test, AServerWithXTestNeedsNoAccessRequest)
{
    environment.accessibility = std::make_shared<TolvanAccessibilityAccess::AccessibilityServiceImpl>(
        std::make_shared<Platform::KeyEventsImpl>());
    GeneralSettingsPane pane(environment);
    std::unique_ptr<GeneralSettingsView> view(static_cast<GeneralSettingsView*>(pane.makeView()));
    view->show();
    EXPECT_TRUE(pane.viewModel().isAccessibilityAccessEnabled().value());
    EXPECT_FALSE(pane.sidebarItem().hasBadge);
    EXPECT_FALSE(view->accessRequestButton()->isVisible());
}

} // namespace
} // namespace Tolvan
