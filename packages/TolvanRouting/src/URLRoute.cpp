#include <TolvanRouting/URLRoute.h>

#include <TolvanRouting/DIRegistrations.h>

#include <TolvanPlatform/URL.h>

#include <QUrl>

namespace TolvanRouting {

URLRoute::URLRoute()
    : m_urlOpener(urlOpener)
{
}

void URLRoute::open(const QUrl& url)
{
    if (!isAllowed(url)) {
        // The address itself stays out of the log: it may carry anything.
        m_logger->warning("Refused to open an address that is neither a web page nor a known settings pane");
        return;
    }
    // Whether the desktop found a program for it is not ours to report.
    static_cast<void>(m_urlOpener->openURL(url));
}

bool URLRoute::isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        return !url.host().isEmpty();
    return url == TolvanPlatform::URL::appleIDSettings();
}

} // namespace TolvanRouting
