/*
 * Checks the JSON form of defaults values from both directions, with tables of cases driving most
 * tests. Valid values are encoded, compared with an exact text and decoded again, while
 * well-formed JSON that stands for no value has to be refused. The later tests decode whole
 * documents: an entry that does not decode is dropped by itself, but text that is no JSON object,
 * or is nested beyond what the document check allows, fails as a whole. Tests close to the nesting
 * limit derive their input from kMaxDepth and so move with it.
 */
#include "DefaultsJson.h"
#include "DefaultsTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Platform;
using DefaultsTest::expectIdentical;

namespace {

struct EncodingCase {
    const char* name;
    DefaultsValue value;
    const char* json;
};

// gtest finds this through argument-dependent lookup and prints the row's name in failures;
// without it the struct would show as raw bytes.
void PrintTo(const EncodingCase& row, std::ostream* os) { *os << row.name; }

// The map's own keys imitate the tagged form of bytes. Written without a wrapper it would read
// back as data holding a single zero byte, which is what AA== decodes to.
DefaultsValue::Map mapWithTypeKey()
{
    return { { "$type", "data" }, { "value", "AA==" } };
}

// The texts are compared character by character, so number form and key order count. 1.0 has to
// keep its fraction, since a plain 1 parses as an integer. The two bytes 00 ff become AP8=, and a
// date is an integer count of nanoseconds, so one nanosecond before the epoch is -1.
const EncodingCase kEncodingCases[] = {
    { "text", "Grüße", R"("Grüße")" },
    { "text_shaped_like_a_tag", R"({"$type":"data"})", R"("{\"$type\":\"data\"}")" },
    // U+FEFF starts the text; it is no byte order mark of the file.
    { "text_starting_with_a_zero_width_no_break_space", QStringLiteral("\uFEFFx"), "\"\xef\xbb\xbfx\"" },
    { "integer_max", std::numeric_limits<std::int64_t>::max(), "9223372036854775807" },
    { "integer_min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808" },
    { "whole_double_keeps_its_fraction", 1.0, "1.0" },
    { "half", 0.5, "0.5" },
    { "nan", std::numeric_limits<double>::quiet_NaN(), R"({"$type":"double","value":"nan"})" },
    { "minus_infinity", -std::numeric_limits<double>::infinity(), R"({"$type":"double","value":"-inf"})" },
    { "boolean", false, "false" },
    { "bytes", QByteArray("\x00\xff", 2), R"({"$type":"data","value":"AP8="})" },
    { "empty_bytes", QByteArray(), R"({"$type":"data","value":""})" },
    { "date", DefaultsDate(std::chrono::nanoseconds(-1)), R"({"$type":"date","value":-1})" },
    { "array", DefaultsValue::Array { true, "x", DefaultsValue::Array {} }, R"([true,"x",[]])" },
    { "plain_map", DefaultsValue::Map { { "a", 1 } }, R"({"a":1})" },
    { "key_starting_with_a_zero_width_no_break_space", DefaultsValue::Map { { QStringLiteral("\uFEFFk"), 1 } },
        "{\"\xef\xbb\xbfk\":1}" },
    { "map_with_a_type_key_is_wrapped", mapWithTypeKey(),
        R"({"$type":"map","value":{"$type":"data","value":"AA=="}})" },
};

class DefaultsJsonEncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(DefaultsJsonEncodingTest, WritesTheDocumentedFormAndReadsItBack)
{
    const auto& testCase = GetParam();
    EXPECT_EQ(DefaultsJson::encode(testCase.value).dump(), testCase.json);

    // Decoding starts from the row's literal and not from the text just produced, so matching
    // mistakes in both directions cannot cancel out.
    auto decoded = DefaultsJson::decode(nlohmann::json::parse(testCase.json));
    ASSERT_TRUE(decoded) << decoded.error().message;
    // The nan row needs this helper, because a NaN compares unequal to itself as a double.
    expectIdentical(testCase.value, *decoded);
}

// The row names become part of the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, DefaultsJsonEncodingTest, testing::ValuesIn(kEncodingCases),
    [](const auto& row) { return std::string(row.param.name); });

struct MalformedCase {
    const char* name;
    const char* json;
};

void PrintTo(const MalformedCase& row, std::ostream* os) { *os << row.name; }

// Every text here is well-formed JSON, so the parse succeeds and the refusal has to come from
// decode(). 9223372036854775808 is one more than the largest int64, and 18446744073709551615 is
// the largest uint64, which the parser still delivers as an integer.
const MalformedCase kMalformedCases[] = {
    { "unknown_tag", R"({"$type":"url","value":"x"})" },
    { "tag_that_is_not_text", R"({"$type":1,"value":1})" },
    { "tag_with_an_extra_key", R"({"$type":"data","value":"","extra":1})" },
    { "tag_without_value", R"({"$type":"data"})" },
    { "bytes_not_base64", R"({"$type":"data","value":"!!!"})" },
    { "bytes_not_text", R"({"$type":"data","value":12})" },
    { "date_as_text", R"({"$type":"date","value":"2024-01-01"})" },
    { "date_as_double", R"({"$type":"date","value":1.5})" },
    { "date_beyond_int64", R"({"$type":"date","value":9223372036854775808})" },
    { "unknown_special_double", R"({"$type":"double","value":"NaN"})" },
    { "wrapped_map_that_is_not_an_object", R"({"$type":"map","value":[1]})" },
    { "integer_beyond_int64", "18446744073709551615" },
    { "null", "null" },
    { "null_inside_an_array", "[1,null]" },
    { "bad_value_inside_a_map", R"({"a":{"b":{"$type":"nope","value":0}}})" },
};

class DefaultsJsonMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(DefaultsJsonMalformedTest, IsRefused)
{
    auto decoded = DefaultsJson::decode(nlohmann::json::parse(GetParam().json));
    // The streamed part is evaluated only when the expectation fails, so *decoded is not touched
    // for a refused value.
    EXPECT_FALSE(decoded) << DefaultsJson::encode(*decoded).dump();
}

INSTANTIATE_TEST_SUITE_P(Values, DefaultsJsonMalformedTest, testing::ValuesIn(kMalformedCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DefaultsJsonDocumentTest, DropsOnlyTheKeysThatDoNotDecode)
{
    auto document = DefaultsJson::decodeDocument(
        R"({"kept": 7, "unknown": {"$type":"url","value":"x"}, "also kept": [0.5], "null": null})");
    ASSERT_TRUE(document) << document.error().message;

    EXPECT_EQ(document->values,
        (DefaultsValue::Map { { "kept", 7 }, { "also kept", DefaultsValue::Array { 0.5 } } }));
    std::vector<std::string> dropped;
    for (const auto& key : document->dropped)
        dropped.push_back(key.key);
    // The dropped keys are expected in key order, not in the order of the text, where "unknown"
    // comes first.
    EXPECT_EQ(dropped, (std::vector<std::string> { "null", "unknown" }));
}

// The key literal is split before the f because a hex escape swallows all hex digits after it:
// \xbff would be one escape, too large for a char.
TEST(DefaultsJsonDocumentTest, KeysKeepALeadingZeroWidthNoBreakSpace)
{
    // Taken for a byte order mark, one of the two went on each read, and
    // with it the key the value was stored under.
    auto document = DefaultsJson::decodeDocument("{\"\xef\xbb\xbf\xef\xbb\xbf" "f\": 0.5}");
    ASSERT_TRUE(document) << document.error().message;

    EXPECT_EQ(document->values, (DefaultsValue::Map { { QStringLiteral("\uFEFF\uFEFFf"), 0.5 } }));
}

TEST(DefaultsJsonDocumentTest, DeepNestingRefusesTheDocumentWithoutExhaustingTheStack)
{
    constexpr int kDepth = 200000;
    // In the object variant the innermost {"k": } has no value, which is a syntax error as well.
    // Expecting the depth message therefore also requires that depth is judged before the parser
    // gets that far.
    for (const char* open : { "[", "{\"k\": " }) {
        std::string text = R"({"ok": true, "deep": )";
        for (int level = 0; level < kDepth; ++level)
            text += open;
        text += std::string(kDepth, open[0] == '[' ? ']' : '}') + "}";

        auto document = DefaultsJson::decodeDocument(text);

        ASSERT_FALSE(document) << open;
        EXPECT_EQ(document.error().message, "nested too deeply");
    }
}

TEST(DefaultsJsonDocumentTest, AValueJustPastTheDecodeLimitIsDroppedAlone)
{
    // The outermost array counts as level 0, so kMaxDepth + 1 brackets still decode and this is
    // the first depth that does not. With a limit of 3, four brackets would pass and five be
    // dropped. The document as a whole must still be accepted, so its own check has to allow more
    // than the decode limit.
    const int depth = DefaultsJson::kMaxDepth + 2;
    auto document = DefaultsJson::decodeDocument(
        R"({"ok": 1, "deep": )" + std::string(depth, '[') + std::string(depth, ']') + "}");
    ASSERT_TRUE(document) << document.error().message;
    EXPECT_EQ(document->values, (DefaultsValue::Map { { "ok", 1 } }));
    ASSERT_EQ(document->dropped.size(), 1u);
    EXPECT_EQ(document->dropped[0].key, "deep");
}

TEST(DefaultsJsonDocumentTest, MapsWithATypeKeyNestedToTheLimitDecode)
{
    // Each such map takes two JSON levels; the document check allows for it.
    DefaultsValue value = DefaultsValue::Map { { "$type", "leaf" } };
    // Counting starts at 1 because the leaf map is already one level. The result is kMaxDepth
    // maps, written as twice as many nested JSON objects inside the document's own.
    for (int level = 1; level < DefaultsJson::kMaxDepth; ++level)
        value = DefaultsValue::Map { { "$type", "x" }, { "inner", value } };
    const std::string text = DefaultsJson::encodeDocument({ { "deep", value } });

    auto document = DefaultsJson::decodeDocument(text);

    ASSERT_TRUE(document) << document.error().message;
    EXPECT_EQ(document->values.at("deep"), value);
}

TEST(DefaultsJsonDocumentTest, NestingUpToTheLimitDecodes)
{
    const int depth = DefaultsJson::kMaxDepth;
    auto document = DefaultsJson::decodeDocument(
        R"({"deep": )" + std::string(depth + 1, '[') + std::string(depth + 1, ']') + "}");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->values.count("deep"), 1u);
}

struct NotADocumentCase {
    const char* name;
    std::string text;
};

void PrintTo(const NotADocumentCase& row, std::ostream* os) { *os << row.name; }

// The array and the number parse as JSON and fail for not being an object; the other rows already
// fail as JSON.
const NotADocumentCase kNotADocumentCases[] = {
    { "empty", "" },
    { "truncated", R"({"a": 1, "b": )" },
    { "array_at_top", "[1, 2]" },
    { "scalar_at_top", "42" },
    { "invalid_utf8", "{\"a\": \"\xff\xfe\"}" },
    { "trailing_garbage", R"({"a": 1} x)" },
};

class DefaultsJsonNotADocumentTest : public testing::TestWithParam<NotADocumentCase> {};

TEST_P(DefaultsJsonNotADocumentTest, IsAnError)
{
    EXPECT_FALSE(DefaultsJson::decodeDocument(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Texts, DefaultsJsonNotADocumentTest, testing::ValuesIn(kNotADocumentCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
