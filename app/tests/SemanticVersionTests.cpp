/*
 * Checks how version texts are parsed, printed, ordered and stored as JSON. The point that runs
 * through it is that a version remembers which parts were given: "4" and "4.0.0" rank the same but
 * print, compare for equality and store differently. Tables cover parsing and ordering, and the
 * single tests cover equality and the stored form.
 */
#include <TolvanApp/SemanticVersion.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Tolvan {
namespace {

// For texts that must parse. A refused one is recorded as a failure and replaced by a default
// version, so the test goes on instead of dereferencing nothing.
SemanticVersion version(const char* text)
{
    const auto parsed = SemanticVersion::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(SemanticVersion {});
}

struct ParseCase {
    const char* name;
    const char* text;
    // The text form it prints, or nothing when the text is refused.
    std::optional<const char*> printed;
};

// The last row has twenty digits and exceeds even the unsigned 64-bit maximum,
// 18446744073709551615, so it must be refused and not wrap around.
const ParseCase kParseCases[] = {
    { "major_alone_prints_alone", "4", "4" },
    { "major_minor", "4.1", "4.1" },
    { "full", "4.1.0", "4.1.0" },
    { "prerelease_and_build", "4.1.0-beta.2+exp.sha-5", "4.1.0-beta.2+exp.sha-5" },
    { "empty", "", std::nullopt },
    { "junk", "four", std::nullopt },
    { "trailing_dot", "4.", std::nullopt },
    { "four_numbers", "1.2.3.4", std::nullopt },
    { "leading_zero", "04.1", std::nullopt },
    { "negative", "-1", std::nullopt },
    { "blank_around", " 4.1", std::nullopt },
    { "empty_prerelease", "4.1.0-", std::nullopt },
    { "prerelease_leading_zero", "4.1.0-01", std::nullopt },
    { "build_with_slash", "4.1.0+a/b", std::nullopt },
    { "past_64_bits", "99999999999999999999", std::nullopt },
};

class SemanticVersionParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(SemanticVersionParseTest, ParsesAndPrints)
{
    const auto parsed = SemanticVersion::parse(QString::fromUtf8(GetParam().text));
    // Compares acceptance in both directions; once it holds, a parsed version also means that
    // `printed` has a value to dereference.
    ASSERT_EQ(parsed.has_value(), GetParam().printed.has_value());
    if (parsed) {
        EXPECT_EQ(parsed->text().toStdString(), *GetParam().printed);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SemanticVersionParseTest, testing::ValuesIn(kParseCases),
    [](const auto& row) { return std::string(row.param.name); });

struct OrderCase {
    const char* name;
    const char* lower;
    const char* higher;
};

// Numeric prerelease parts compare as numbers: beta.2 comes before beta.11, though "11" sorts
// before "2" as text. A lone "4" counts as 4.0.0 and so ranks below 4.0.1.
const OrderCase kOrderCases[] = {
    { "patch", "4.0.2", "4.1.0" },
    { "prerelease_before_release", "4.1.0-beta", "4.1.0" },
    { "numeric_prerelease_numerically", "4.1.0-beta.2", "4.1.0-beta.11" },
    { "numeric_before_alphanumeric", "4.1.0-1", "4.1.0-alpha" },
    { "shorter_prerelease_first", "4.1.0-alpha", "4.1.0-alpha.1" },
    { "missing_minor_counts_as_zero", "4", "4.0.1" },
    { "major_beats_minor", "3.99.99", "4" },
};

class SemanticVersionOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(SemanticVersionOrderTest, OrdersByPrecedence)
{
    EXPECT_LT(version(GetParam().lower), version(GetParam().higher));
    EXPECT_GT(version(GetParam().higher), version(GetParam().lower));
}

INSTANTIATE_TEST_SUITE_P(Cases, SemanticVersionOrderTest, testing::ValuesIn(kOrderCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SemanticVersionTest, MajorAloneHasThePrecedenceOfItsFullForm)
{
    // Equal rank is not equality: <=> fills in missing parts with zero and ignores build data,
    // while == also sees which parts were given. The two cannot stand in for each other.
    EXPECT_EQ(version("4") <=> version("4.0.0"), std::strong_ordering::equal);
    EXPECT_NE(version("4"), version("4.0.0"));
    EXPECT_EQ(version("4.1.0+a") <=> version("4.1.0+b"), std::strong_ordering::equal);
}

TEST(SemanticVersionTest, StoresOnlyTheFieldsPresent)
{
    // Compared byte for byte, so the order of the members and the lack of spaces are part of the
    // stored form. A patch of 0 is written because the text had it.
    EXPECT_EQ(version("4.1.0").json(), QByteArray(R"({"major":4,"minor":1,"patch":0})"));
    EXPECT_EQ(version("4").json(), QByteArray(R"({"major":4})"));
    EXPECT_EQ(version("4.1.0-beta+7").json(),
        QByteArray(R"({"major":4,"minor":1,"patch":0,"prerelease":"beta","build":"7"})"));
}

TEST(SemanticVersionTest, ReadsBackWhatItStored)
{
    for (const char* text : { "4", "4.1", "4.1.0", "4.1.0-rc.1+build.5" }) {
        const auto read = SemanticVersion::fromJSON(version(text).json());
        ASSERT_TRUE(read.has_value()) << text;
        // Equality is the strict check here: "4" coming back as 4.0.0 would have the same rank but
        // fail.
        EXPECT_EQ(*read, version(text));
    }
}

TEST(SemanticVersionTest, RefusesStoredDataOfAnotherShape)
{
    // Among the refused: a patch without a minor, numbers given as strings, negative or
    // fractional, an empty prerelease, and an object cut off before its closing brace.
    for (const char* data : { "", "4", "[]", R"({"minor":1})", R"({"major":"4"})", R"({"major":-1})",
             R"({"major":4.5})", R"({"major":4,"patch":1})", R"({"major":4,"prerelease":""})",
             R"({"major":4,"build":7})", R"({"major":4)" })
        EXPECT_FALSE(SemanticVersion::fromJSON(QByteArray(data)).has_value()) << data;
    // Unknown members are skipped, not refused, so data with extra fields can still be read.
    const auto withOtherMembers = SemanticVersion::fromJSON(R"({"major":4,"note":"x"})");
    ASSERT_TRUE(withOtherMembers.has_value());
    EXPECT_EQ(withOtherMembers->text(), QString("4"));
}

} // namespace
} // namespace Tolvan
