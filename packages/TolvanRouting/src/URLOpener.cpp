/*
 * Passes addresses on as they come; URLRoute::open checks them beforehand.
 */
#include <TolvanRouting/URLOpener.h>

#include <QDesktopServices>
#include <QUrl>

namespace TolvanRouting {

bool DesktopURLOpener::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace TolvanRouting
