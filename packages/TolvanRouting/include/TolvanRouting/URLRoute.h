#pragma once

#include <TolvanRouting/URLOpener.h>

#include <TolvanLogging/InjectedLogger.h>

#include <TolvanDI/Injected.h>

#include <memory>

class QUrl;

namespace TolvanRouting {

// A screen's way out to an address outside the program: web pages and the one
// system settings pane of the link catalogue. Main thread only.
//
// The default `open` passes only web addresses (http and https, with a host)
// and the catalogue's system-settings address to the `urlOpener`
// registration; anything else is refused and logged as a warning without the
// address, so no other scheme handler of the desktop can be reached through
// a link. Whether the desktop could open an allowed address is not reported.
class URLRoute {
public:
    virtual ~URLRoute() = default;

    virtual void open(const QUrl& url);

    static bool isAllowed(const QUrl& url);

protected:
    URLRoute();

private:
    TolvanDI::Injected<std::shared_ptr<URLOpener>> m_urlOpener;
    TolvanLogging::InjectedLogger m_logger { "URLRoute" };
};

} // namespace TolvanRouting
