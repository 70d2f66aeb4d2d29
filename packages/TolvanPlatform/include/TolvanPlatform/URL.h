#pragma once

#include <QString>
#include <QUrl>

#include <string_view>

namespace TolvanPlatform {

// Every outside address the program opens, defined once. The addresses are
// fixed when the program is built, never read from settings, so nothing the
// user or another program writes can turn a menu item into a link elsewhere.
//
// Each link is made once on first use (thread-safely) and kept for the life
// of the process; readers get a copy. Making a link never fails.
namespace URL {

// The product website's root. Pages below it carry a campaign query naming
// the program and the platform.
inline constexpr std::string_view kWebsiteBaseAddress = "https://tolvan.app";

inline constexpr std::string_view kFacebookProfileAddress = "https://www.facebook.com/tolvanapp";
inline constexpr std::string_view kTwitterProfileAddress = "https://twitter.com/tolvanapp";
inline constexpr std::string_view kLinkedInProfileAddress = "https://www.linkedin.com/company/tolvanapp";
inline constexpr std::string_view kDribbbleProfileAddress = "https://dribbble.com/tolvanapp";

// The system settings pane that the sync step of the onboarding points to.
inline constexpr std::string_view kSystemSettingsScheme = "x-apple.systempreferences";
inline constexpr std::string_view kAppleIDSettingsPane = "com.apple.systempreferences.AppleIDSettings";

namespace detail {
constexpr bool isSecureWebAddress(std::string_view address)
{
    constexpr std::string_view prefix = "https://";
    return address.size() > prefix.size() && address.substr(0, prefix.size()) == prefix;
}
} // namespace detail

static_assert(detail::isSecureWebAddress(kWebsiteBaseAddress));
static_assert(detail::isSecureWebAddress(kFacebookProfileAddress));
static_assert(detail::isSecureWebAddress(kTwitterProfileAddress));
static_assert(detail::isSecureWebAddress(kLinkedInProfileAddress));
static_assert(detail::isSecureWebAddress(kDribbbleProfileAddress));

// The page of the product website at `path`, with the query
// "utm_source=app&utm_medium=<platform>" in that order.
QUrl websitePage(const QString& path);

QUrl facebookProfile();
QUrl twitterProfile();
QUrl linkedInProfile();
QUrl dribbbleProfile();

// "x-apple.systempreferences:com.apple.systempreferences.AppleIDSettings".
QUrl appleIDSettings();

QUrl updates();
QUrl featureRequests();
QUrl contact();
QUrl blog();
QUrl helpCenter();
QUrl privacyPolicy();
QUrl termsOfUse();

QUrl gettingStarted();
QUrl keyboardShortcutsHelp();
QUrl cantZorirToOtherAppsHelp();

} // namespace URL

} // namespace TolvanPlatform
