/*
 * Checks which JSON texts decode into which C++ types and which values can be encoded at all. A
 * table runs each text through six types, and the tests after it cover containers, error messages,
 * non-finite numbers and text that isn't UTF-8. The decoded() helper reduces a result to an
 * optional, so a refusal compares equal to nullopt whatever its message says.
 */
#include <TolvanConfig/JsonCoding.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TolvanConfig {
namespace {

// Rows decode one JSON text into several types; each expectation is the
// value, or nullopt for a refusal.
struct DecodeCase {
    const char* name;
    QByteArray json;
    std::optional<bool> boolean;
    std::optional<std::int8_t> int8;
    std::optional<std::int64_t> int64;
    std::optional<std::uint32_t> uint32;
    std::optional<double> number;
    std::optional<std::string> text;
};

constexpr auto no = std::nullopt;

// Numbers and Booleans never stand in for each other, and a quoted number stays text. An integer
// type takes 2.0 but not 1.5, and refuses anything out of range: 300 is too big for int8, and -5
// has no unsigned form. The last int64 is 9223372036854775807, so one more is refused even when
// written as a double. A double may round, as that same int64 maximum does, but 1e999 is beyond
// its range.
const DecodeCase kDecodeCases[] = {
    { "true", "true", true, no, no, no, no, no },
    { "false", "false", false, no, no, no, no, no },
    { "zero", "0", no, 0, 0, 0u, 0.0, no },
    { "negative", "-5", no, -5, -5, no, -5.0, no },
    { "beyond_int8", "300", no, no, 300, 300u, 300.0, no },
    { "whole_number_written_with_fraction", "2.0", no, 2, 2, 2u, 2.0, no },
    { "fraction", "1.5", no, no, no, no, 1.5, no },
    { "int64_max", "9223372036854775807", no, no, std::numeric_limits<std::int64_t>::max(), no, 9223372036854775807.0, no },
    { "beyond_int64", "9223372036854775808", no, no, no, no, 9223372036854775808.0, no },
    { "double_at_two_to_the_63", "9223372036854775808.0", no, no, no, no, 9223372036854775808.0, no },
    { "uint32_max", "4294967295", no, no, 4294967295, 4294967295u, 4294967295.0, no },
    { "beyond_double", "1e999", no, no, no, no, no, no },
    { "text", "\"yes\"", no, no, no, no, no, "yes" },
    { "text_of_a_number", "\"1\"", no, no, no, no, no, "1" },
    { "null", "null", no, no, no, no, no, no },
    { "array", "[1]", no, no, no, no, no, no },
    { "not_json", "yes", no, no, no, no, no, no },
    { "empty", "", no, no, no, no, no, no },
    { "trailing_garbage", "true x", no, no, no, no, no, no },
};

template<typename T>
std::optional<T> decoded(const QByteArray& json)
{
    auto result = decodeJson<T>(json);
    if (!result)
        return std::nullopt;
    return result.value();
}

class JsonDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(JsonDecodeTest, DecodesOnlyWhatTheTypeCanHoldExactly)
{
    const DecodeCase& row = GetParam();
    EXPECT_EQ(decoded<bool>(row.json), row.boolean);
    EXPECT_EQ(decoded<std::int8_t>(row.json), row.int8);
    EXPECT_EQ(decoded<std::int64_t>(row.json), row.int64);
    EXPECT_EQ(decoded<std::uint32_t>(row.json), row.uint32);
    EXPECT_EQ(decoded<double>(row.json), row.number);
    EXPECT_EQ(decoded<std::string>(row.json), row.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonDecodeTest, testing::ValuesIn(kDecodeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(JsonCodingTest, ContainersRoundTripAndCheckTheirElements)
{
    using Names = std::vector<std::optional<std::string>>;
    // The empty element in the middle has to survive as null and not be dropped, or the later
    // names would move up.
    const Names names { "a", std::nullopt, "c" };

    auto encoded = encodeJson(names);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded.value(), QByteArray(R"(["a",null,"c"])"));
    EXPECT_EQ(decoded<Names>(encoded.value()), names);

    // The outer optional says that decoding succeeded and the inner one that the value is absent.
    // A plain nullopt would mean a refusal.
    EXPECT_EQ(decoded<std::optional<int>>("null"), std::optional<std::optional<int>>(std::optional<int> {}));
    // One element of the wrong type refuses the whole list, and an empty object is not taken for
    // an empty list.
    EXPECT_FALSE(decoded<std::vector<int>>("[1, true]"));
    EXPECT_FALSE(decoded<std::vector<int>>("{}"));
}

TEST(JsonCodingTest, RefusalsSayWhatWasFound)
{
    EXPECT_EQ(decodeJson<bool>("\"yes\"").error().message, "Expected a Boolean, found a text");
    // The limit in the message follows the requested type: int8 ends at 127, so 300 is reported
    // against 8 bits, and int against 32.
    EXPECT_EQ(decodeJson<std::int8_t>("300").error().message, "The number 300 is not a whole number that fits in 8 bits");
    EXPECT_EQ(decodeJson<int>("1.5").error().message, "The number 1.5 is not a whole number that fits in 32 bits");
}

TEST(JsonCodingTest, NonFiniteNumbersAreNotEncoded)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // JSON has no form for these numbers and nlohmann would write null in their place, so encoding
    // has to refuse them itself.
    EXPECT_FALSE(encodeJson(std::nan("")));
    EXPECT_FALSE(encodeJson(-infinity));
    // A single infinite element is enough to refuse the list.
    EXPECT_FALSE(encodeJson(std::vector<double> { 1.0, infinity }));
    EXPECT_EQ(encodeJson(0.1).value(), QByteArray("0.1"));
}

TEST(JsonCodingTest, TextThatIsNotUtf8IsNotEncoded)
{
    // The byte c3 opens a two-byte sequence, but 28 is not a continuation byte. With a9 after it,
    // as in the next check, the pair is valid and is written as it stands, without an escape.
    EXPECT_FALSE(encodeJson(std::string("\xc3\x28")));
    EXPECT_EQ(encodeJson(std::string("fr\xc3\xa9")).value(), QByteArray("\"fr\xc3\xa9\""));
}

} // namespace
} // namespace TolvanConfig
