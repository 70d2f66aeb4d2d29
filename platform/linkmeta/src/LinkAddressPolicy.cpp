#include <Platform/LinkAddressPolicy.h>

#include <QtEndian>

#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace Platform {

namespace {

struct Subnet {
    const char* address;
    int prefix;
};

// Ranges no preview may reach, IPv4.
constexpr std::array<Subnet, 10> kLocalIpv4 { {
    { "0.0.0.0", 8 }, // "this network", unspecified
    { "10.0.0.0", 8 },
    { "100.64.0.0", 10 }, // carrier-grade NAT
    { "127.0.0.0", 8 },
    { "169.254.0.0", 16 },
    { "172.16.0.0", 12 },
    { "192.0.0.0", 24 }, // protocol assignments
    { "192.168.0.0", 16 },
    { "198.18.0.0", 15 }, // benchmarking
    { "224.0.0.0", 3 }, // multicast, reserved, broadcast
} };

// Ranges no preview may reach, IPv6 (the IPv4 forms are unwrapped first).
constexpr std::array<Subnet, 6> kLocalIpv6 { {
    { "::", 128 },
    { "::1", 128 },
    { "fc00::", 7 }, // unique local
    { "fe80::", 10 }, // link local
    { "fec0::", 10 }, // site local (retired, still routed by some)
    { "ff00::", 8 }, // multicast
} };

bool isInAny(const QHostAddress& address, const auto& subnets)
{
    for (const Subnet& subnet : subnets) {
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(subnet.address)), subnet.prefix))
            return true;
    }
    return false;
}

// The IPv4 address an IPv6 one carries: mapped (::ffff:a.b.c.d), compatible
// (::a.b.c.d) or NAT64 (64:ff9b::a.b.c.d).
std::optional<QHostAddress> embeddedIpv4(const QHostAddress& address)
{
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    static const std::array<quint8, 12> kMapped { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
    static const std::array<quint8, 12> kCompatible {};
    static const std::array<quint8, 12> kNat64 { 0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (const auto& prefix : { kMapped, kCompatible, kNat64 }) {
        if (std::memcmp(bytes.c, prefix.data(), prefix.size()) == 0) {
            quint32 ipv4 = 0;
            std::memcpy(&ipv4, bytes.c + 12, sizeof ipv4);
            return QHostAddress(qFromBigEndian(ipv4));
        }
    }
    return std::nullopt;
}

} // namespace

bool isPublicAddress(const QHostAddress& address)
{
    switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol:
        return !isInAny(address, kLocalIpv4);
    case QAbstractSocket::IPv6Protocol: {
        if (isInAny(address, kLocalIpv6))
            return false;
        const std::optional<QHostAddress> ipv4 = embeddedIpv4(address);
        return !ipv4 || isPublicAddress(*ipv4);
    }
    default:
        return false;
    }
}

LinkAddressPolicy::LinkAddressPolicy(Predicate admits)
    : m_admits(std::move(admits))
{
}

LinkAddressPolicy LinkAddressPolicy::publicOnly() { return LinkAddressPolicy(&isPublicAddress); }

LinkAddressPolicy LinkAddressPolicy::publicAndLoopback()
{
    return LinkAddressPolicy([](const QHostAddress& address) {
        // Only the plain forms: a mapped ::ffff:127.0.0.1 stays refused.
        const bool isLoopback = address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8)
            || address == QHostAddress(QHostAddress::LocalHostIPv6);
        return isLoopback || isPublicAddress(address);
    });
}

LinkAddressPolicy LinkAddressPolicy::fromEnvironment()
{
    // For the project's own whole-program tests only (their pages are served
    // from 127.0.0.1); nothing else sets it.
    return qgetenv("TOLVAN_LINK_PREVIEWS_ALLOW_LOOPBACK") == "1" ? publicAndLoopback() : publicOnly();
}

} // namespace Platform
