/*
 * Turns the header's address constants into QUrl values. Website pages go through websitePage(),
 * which joins a path and the campaign query to the website root, while the profile links are
 * parsed as they stand. Each named link sits in a static inside its own function, so a caller that
 * alters its copy leaves the kept link alone.
 */
#include <TolvanPlatform/URL.h>

#include <TolvanPlatform/Device.h>

#include <QUrlQuery>

namespace TolvanPlatform::URL {

namespace {

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Strict parsing leaves a malformed address as an invalid QUrl instead of quietly repairing it.
QUrl address(std::string_view value)
{
    return QUrl(text(value), QUrl::StrictMode);
}

} // namespace

QUrl websitePage(const QString& path)
{
    QUrl page;
    // setPath() takes decoded text, so a "?" or "#" in the path stays part of the path, and "%20"
    // would be read as three plain characters.
    page.setPath(path);
    QUrlQuery query;
    query.setQueryItems({
        { QStringLiteral("utm_source"), QStringLiteral("app") },
        { QStringLiteral("utm_medium"), toString(Device::shared().platform()) },
    });
    page.setQuery(query);
    return address(kWebsiteBaseAddress).resolved(page);
}

// Function-local statics: made once, thread-safely, on first read.

QUrl facebookProfile()
{
    static const QUrl url = address(kFacebookProfileAddress);
    return url;
}

QUrl twitterProfile()
{
    static const QUrl url = address(kTwitterProfileAddress);
    return url;
}

QUrl linkedInProfile()
{
    static const QUrl url = address(kLinkedInProfileAddress);
    return url;
}

QUrl dribbbleProfile()
{
    static const QUrl url = address(kDribbbleProfileAddress);
    return url;
}

QUrl appleIDSettings()
{
    // The pane is the path of an address without a host, hence a bare ":" and no "//".
    static const QUrl url = QUrl(text(kSystemSettingsScheme) + QLatin1Char(':') + text(kAppleIDSettingsPane));
    return url;
}

QUrl updates()
{
    static const QUrl url = websitePage(QStringLiteral("/updates"));
    return url;
}

QUrl featureRequests()
{
    static const QUrl url = websitePage(QStringLiteral("/feature-requests"));
    return url;
}

QUrl contact()
{
    static const QUrl url = websitePage(QStringLiteral("/contact"));
    return url;
}

QUrl blog()
{
    static const QUrl url = websitePage(QStringLiteral("/blog"));
    return url;
}

QUrl helpCenter()
{
    static const QUrl url = websitePage(QStringLiteral("/help"));
    return url;
}

QUrl privacyPolicy()
{
    static const QUrl url = websitePage(QStringLiteral("/privacy"));
    return url;
}

QUrl termsOfUse()
{
    static const QUrl url = websitePage(QStringLiteral("/terms"));
    return url;
}

QUrl gettingStarted()
{
    static const QUrl url = websitePage(QStringLiteral("/help/tolvan-on-linux"));
    return url;
}

QUrl keyboardShortcutsHelp()
{
    static const QUrl url = websitePage(QStringLiteral("/help/keyboard-shortcuts-17"));
    return url;
}

QUrl cantZorirToOtherAppsHelp()
{
    static const QUrl url = websitePage(QStringLiteral("/help/cant-zorir-to-other-apps-53"));
    return url;
}

} // namespace TolvanPlatform::URL
