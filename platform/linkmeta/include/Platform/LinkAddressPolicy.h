#pragma once

#include <QHostAddress>

#include <functional>

namespace Platform {

// Whether an address is one anybody on the internet could reach: not
// loopback (127/8, ::1), private (10/8, 172.16/12, 192.168/16), shared
// (100.64/10), link-local (169.254/16, fe80::/10), unique-local (fc00::/7)
// or site-local (fec0::/10), unspecified (0/8, ::), multicast or broadcast,
// reserved (240/4), nor one of those written as IPv6 (::ffff:a.b.c.d,
// ::a.b.c.d, 64:ff9b::a.b.c.d).
bool isPublicAddress(const QHostAddress& address);

// Which addresses a link preview may connect to. Copying an address makes
// Tolvan fetch it, so a preview must never become a request to the user's
// router, printer or a service on this machine: every address a host name
// resolves to is checked, redirects included, and the connection goes only
// to a checked one.
//
// A value; any thread.
class LinkAddressPolicy {
public:
    using Predicate = std::function<bool(const QHostAddress&)>;

    // Public addresses only: what the product uses.
    static LinkAddressPolicy publicOnly();
    // Public addresses and the loopback range. Private and the other local
    // ranges stay refused.
    static LinkAddressPolicy publicAndLoopback();
    // publicAndLoopback when TOLVAN_LINK_PREVIEWS_ALLOW_LOOPBACK is "1",
    // else publicOnly. The variable exists for the project's own
    // whole-program tests, whose web servers listen on 127.0.0.1.
    static LinkAddressPolicy fromEnvironment();

    // Tests name exactly the addresses they admit.
    explicit LinkAddressPolicy(Predicate admits);

    bool admits(const QHostAddress& address) const { return m_admits(address); }

private:
    Predicate m_admits;
};

} // namespace Platform
