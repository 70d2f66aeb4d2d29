/*
 * Checks which IP addresses LinkAddressPolicy admits. One table of literal addresses feeds two
 * parameterised tests, so each row is judged by the public-only policy and again by the policy
 * that also takes loopback. A separate test changes a process-wide environment variable between
 * calls to fromEnvironment() and checks that only one exact value opens loopback.
 */
#include <Platform/LinkAddressPolicy.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace Platform {
namespace {

struct AddressCase {
    const char* name;
    const char* address;
    bool isPublic;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name on failure
    // instead of the struct's raw bytes.
    friend void PrintTo(const AddressCase& row, std::ostream* out) { *out << row.name; }
};

const AddressCase kAddressCases[] = {
    { "public_ipv4", "93.184.216.34", true },
    { "public_ipv6", "2606:2800:220:1:248:1893:25c8:1946", true },
    { "loopback", "127.0.0.1", false },
    { "loopback_range", "127.255.0.9", false },
    { "loopback_ipv6", "::1", false },
    { "private_10", "10.1.2.3", false },
    { "private_172_16", "172.16.0.1", false },
    { "private_172_31", "172.31.255.254", false },
    { "just_past_172_16_12", "172.32.0.1", true },
    { "private_192_168", "192.168.1.1", false },
    { "carrier_grade_nat", "100.64.0.1", false },
    { "carrier_grade_nat_top", "100.127.255.255", false },
    { "just_past_carrier_grade_nat", "100.128.0.1", true },
    { "link_local", "169.254.169.254", false },
    { "link_local_ipv6", "fe80::1", false },
    { "unique_local", "fc00::1", false },
    { "unique_local_fd", "fd12:3456::1", false },
    { "unspecified", "0.0.0.0", false },
    { "this_network", "0.1.2.3", false },
    { "unspecified_ipv6", "::", false },
    { "multicast", "224.0.0.1", false },
    { "multicast_ipv6", "ff02::1", false },
    { "broadcast", "255.255.255.255", false },
    { "mapped_loopback", "::ffff:127.0.0.1", false },
    { "mapped_private", "::ffff:192.168.0.1", false },
    { "mapped_link_local", "::ffff:169.254.1.1", false },
    { "mapped_public", "::ffff:93.184.216.34", true },
    { "compatible_loopback", "::127.0.0.1", false },
    { "nat64_private", "64:ff9b::10.0.0.1", false },
};

class AddressPolicyTest : public testing::TestWithParam<AddressCase> { };

TEST_P(AddressPolicyTest, PublicOnlyAdmitsExactlyPublicAddresses)
{
    const QHostAddress address(QString::fromLatin1(GetParam().address));
    // A mistyped row stops here rather than being judged as a null address.
    ASSERT_FALSE(address.isNull());
    EXPECT_EQ(LinkAddressPolicy::publicOnly().admits(address), GetParam().isPublic);
}

TEST_P(AddressPolicyTest, LoopbackPolicyAddsOnlyPlainLoopback)
{
    const QHostAddress address(QString::fromLatin1(GetParam().address));
    const bool isPlainLoopback = address.isInSubnet(QHostAddress(QStringLiteral("127.0.0.0")), 8)
        || address == QHostAddress(QHostAddress::LocalHostIPv6);
    EXPECT_EQ(LinkAddressPolicy::publicAndLoopback().admits(address), GetParam().isPublic || isPlainLoopback);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AddressPolicyTest, testing::ValuesIn(kAddressCases),
    [](const auto& row) { return std::string(row.param.name); });

// The variable is cleared first so that an inherited value cannot decide the result, and cleared
// last so that later tests in the process do not see it. The policy is built anew after each
// change.
TEST(AddressPolicyEnvironmentTest, OnlyTheExactValueAdmitsLoopback)
{
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    const QHostAddress privateAddress(QStringLiteral("10.0.0.1"));
    ::unsetenv("TOLVAN_LINK_PREVIEWS_ALLOW_LOOPBACK");
    EXPECT_FALSE(LinkAddressPolicy::fromEnvironment().admits(loopback));
    ::setenv("TOLVAN_LINK_PREVIEWS_ALLOW_LOOPBACK", "yes", 1);
    EXPECT_FALSE(LinkAddressPolicy::fromEnvironment().admits(loopback));
    ::setenv("TOLVAN_LINK_PREVIEWS_ALLOW_LOOPBACK", "1", 1);
    EXPECT_TRUE(LinkAddressPolicy::fromEnvironment().admits(loopback));
    EXPECT_FALSE(LinkAddressPolicy::fromEnvironment().admits(privateAddress));
    ::unsetenv("TOLVAN_LINK_PREVIEWS_ALLOW_LOOPBACK");
}

} // namespace
} // namespace Platform
