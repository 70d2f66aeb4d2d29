#include <Platform/ArchiveError.h>
#include <Platform/KeyedArchiver.h>
#include <Platform/KeyedUnarchiver.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Platform;

namespace {

ArchiveMap everyKindOfValue()
{
    return {
        { "bytes", QByteArray("\x00\x01\xfe\xff", 4) },
        { "empty bytes", QByteArray() },
        { "text", QString::fromUtf8("Grüße 👋") },
        { "empty text", QString() },
        { "zero", 0 },
        { "int64 min", std::numeric_limits<std::int64_t>::min() },
        { "int64 max", std::numeric_limits<std::int64_t>::max() },
        { "double", -0.25 },
        { "infinity", std::numeric_limits<double>::infinity() },
        { "true", true },
        { "false", false },
        { "array", ArchiveArray { 1, "two", ArchiveArray {}, ArchiveMap { { "x", 3.5 } } } },
        { "map", ArchiveMap { { "nested", ArchiveMap { { "deeper", QByteArray("!") } } } } },
        { "object", ArchivedObject { "Module.Type", { { "inner", ArchivedObject { "Other", {} } } } } },
        { QString::fromUtf8("ключ"), "unicode key" },
    };
}

QByteArray encoded(const ArchiveMap& root)
{
    KeyedArchiver archiver;
    for (const auto& [key, value] : root)
        archiver.encode(key, value);
    auto data = archiver.encodedData();
    EXPECT_TRUE(data) << data.error().message;
    return data.valueOr({});
}

TEST(KeyedUnarchiverTest, ReadsBackEveryKindOfValue)
{
    auto root = everyKindOfValue();
    auto unarchiver = KeyedUnarchiver::fromData(encoded(root));
    ASSERT_TRUE(unarchiver) << unarchiver.error().message;
    EXPECT_EQ(unarchiver->values(), root);
}

TEST(KeyedUnarchiverTest, KeepsIntegersAndDoublesApartAndNanAsDouble)
{
    auto unarchiver = KeyedUnarchiver::fromData(encoded({ { "i", 1 }, { "d", 1.0 },
        { "nan", std::numeric_limits<double>::quiet_NaN() } }));
    ASSERT_TRUE(unarchiver);
    EXPECT_EQ(unarchiver->value("i")->type(), ArchiveValue::Type::Integer);
    EXPECT_EQ(unarchiver->value("d")->type(), ArchiveValue::Type::Double);
    auto nan = unarchiver->decodeDouble("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

// Every strict prefix of a valid archive is refused: nothing reads half an
// archive as a whole one.
TEST(KeyedUnarchiverTest, RefusesTheArchiveCutAtEveryByte)
{
    auto data = encoded(everyKindOfValue());
    for (qsizetype length = 0; length < data.size(); ++length) {
        auto unarchiver = KeyedUnarchiver::fromData(data.left(length));
        ASSERT_FALSE(unarchiver) << "prefix of " << length << " bytes was accepted";
        EXPECT_TRUE(hasCode(unarchiver.error(), ArchiveErrorCode::Malformed)) << unarchiver.error().message;
    }
}

struct MalformedCase {
    const char* name;
    const char* hex;
    ArchiveErrorCode code;
};

void PrintTo(const MalformedCase& row, std::ostream* os) { *os << row.name; }

const MalformedCase kMalformedCases[] = {
    { "empty", "", ArchiveErrorCode::Malformed },
    { "root_is_an_array", "80", ArchiveErrorCode::Malformed },
    { "root_is_text", "6161", ArchiveErrorCode::Malformed },
    { "trailing_byte", "a000", ArchiveErrorCode::Malformed },
    { "trailing_archive", "a0a0", ArchiveErrorCode::Malformed },
    { "fewer_entries_than_declared", "a2616101", ArchiveErrorCode::Malformed },
    { "break_in_definite_map", "a16161ff", ArchiveErrorCode::Malformed },
    { "indefinite_root", "bfff", ArchiveErrorCode::Malformed },
    { "indefinite_array", "a161619f01ff", ArchiveErrorCode::Malformed },
    { "indefinite_byte_string", "a161615f4100ff", ArchiveErrorCode::Malformed },
    { "indefinite_text", "a161617f6178ff", ArchiveErrorCode::Malformed },
    { "integer_key", "a10101", ArchiveErrorCode::Malformed },
    { "bytes_key", "a1416101", ArchiveErrorCode::Malformed },
    { "duplicate_key", "a2616101616102", ArchiveErrorCode::Malformed },
    { "null", "a16161f6", ArchiveErrorCode::Malformed },
    { "undefined", "a16161f7", ArchiveErrorCode::Malformed },
    { "other_simple_value", "a16161f0", ArchiveErrorCode::Malformed },
    { "half_float", "a16161f93c00", ArchiveErrorCode::Malformed },
    { "single_float", "a16161fa3f800000", ArchiveErrorCode::Malformed },
    { "date_tag", "a16161c11a5f5e1000", ArchiveErrorCode::Malformed },
    { "bignum_tag", "a16161c24101", ArchiveErrorCode::Malformed },
    { "integer_over_int64", "a161611b8000000000000000", ArchiveErrorCode::Malformed },
    { "integer_under_int64", "a161613b8000000000000000", ArchiveErrorCode::Malformed },
    { "minus_two_to_the_64", "a161613bffffffffffffffff", ArchiveErrorCode::Malformed },
    { "invalid_utf8_text", "a1616162c328", ArchiveErrorCode::Malformed },
    { "invalid_utf8_key", "a162c32801", ArchiveErrorCode::Malformed },
    { "huge_byte_string", "a161615b7fffffffffffffff", ArchiveErrorCode::Malformed },
    { "byte_string_one_past_the_end", "a16161460102030405", ArchiveErrorCode::Malformed },
    { "huge_text", "a161617affffffff61", ArchiveErrorCode::Malformed },
    { "huge_array", "a161619bffffffffffffffff01", ArchiveErrorCode::Malformed },
    { "huge_map", "a16161bb000000010000000061616161", ArchiveErrorCode::Malformed },
    { "huge_root", "bb7fffffffffffffff", ArchiveErrorCode::Malformed },
    { "object_of_three", "a16161d81b836143a001", ArchiveErrorCode::Malformed },
    { "object_of_one", "a16161d81b816143", ArchiveErrorCode::Malformed },
    { "object_class_not_text", "a16161d81b8201a0", ArchiveErrorCode::Malformed },
    { "object_without_class_name", "a16161d81b8260a0", ArchiveErrorCode::Malformed },
    { "object_values_not_a_map", "a16161d81b82614380", ArchiveErrorCode::Malformed },
    { "object_tag_over_a_map", "a16161d81ba0", ArchiveErrorCode::Malformed },
    { "tag_without_value", "a16161d81b", ArchiveErrorCode::Malformed },
    { "reserved_header_byte", "a161611c", ArchiveErrorCode::Malformed },
};

QByteArray bytesOf(const char* hex) { return QByteArray::fromHex(hex); }

class KeyedUnarchiverMalformedTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(KeyedUnarchiverMalformedTest, RefusesTheArchive)
{
    auto unarchiver = KeyedUnarchiver::fromData(bytesOf(GetParam().hex));
    ASSERT_FALSE(unarchiver);
    EXPECT_TRUE(hasCode(unarchiver.error(), GetParam().code)) << unarchiver.error().message;
}

INSTANTIATE_TEST_SUITE_P(Archives, KeyedUnarchiverMalformedTest, testing::ValuesIn(kMalformedCases),
    [](const auto& row) { return std::string(row.param.name); });

QByteArray nestedArrays(int levels)
{
    // The root map, one key, then `levels` arrays each holding the next.
    return QByteArray::fromHex("a16161") + QByteArray(levels - 1, '\x81') + QByteArray::fromHex("80");
}

TEST(KeyedUnarchiverLimitsTest, RefusesNestingBeyondTheDepthLimitWithoutRecursingFurther)
{
    ArchiveLimits limits;
    EXPECT_TRUE(KeyedUnarchiver::fromData(nestedArrays(limits.maximumDepth - 1)));

    auto tooDeep = KeyedUnarchiver::fromData(nestedArrays(limits.maximumDepth));
    ASSERT_FALSE(tooDeep);
    EXPECT_TRUE(hasCode(tooDeep.error(), ArchiveErrorCode::LimitExceeded));

    // Far deeper than any stack would take if the reader followed it.
    auto hostile = KeyedUnarchiver::fromData(nestedArrays(1'000'000));
    ASSERT_FALSE(hostile);
    EXPECT_TRUE(hasCode(hostile.error(), ArchiveErrorCode::LimitExceeded));
}

TEST(KeyedUnarchiverLimitsTest, ObjectsCountAsOneLevelEach)
{
    // root → object → object: depth 3.
    auto data = encoded({ { "o", ArchivedObject { "A", { { "o", ArchivedObject { "B", {} } } } } } });
    EXPECT_TRUE(KeyedUnarchiver::fromData(data, { .maximumDepth = 3 }));
    EXPECT_FALSE(KeyedUnarchiver::fromData(data, { .maximumDepth = 2 }));
}

TEST(KeyedUnarchiverLimitsTest, RefusesMoreValuesThanTheLimit)
{
    auto data = encoded({ { "a", ArchiveArray(9, ArchiveValue(0)) } });
    EXPECT_TRUE(KeyedUnarchiver::fromData(data, { .maximumValueCount = 10 }));
    auto refused = KeyedUnarchiver::fromData(data, { .maximumValueCount = 9 });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ArchiveErrorCode::LimitExceeded));

    // A declared count beyond the limit is refused before any element is read.
    auto declared = KeyedUnarchiver::fromData(QByteArray::fromHex("a16161") + QByteArray::fromHex("99ffff")
            + QByteArray(0xffff, '\x00'),
        { .maximumValueCount = 1000 });
    ASSERT_FALSE(declared);
    EXPECT_TRUE(hasCode(declared.error(), ArchiveErrorCode::LimitExceeded));
}

TEST(KeyedUnarchiverLimitsTest, RefusesAnArchiveOverTheSizeLimit)
{
    auto data = encoded({ { "b", QByteArray(64, 'x') } });
    EXPECT_TRUE(KeyedUnarchiver::fromData(data, { .maximumSize = data.size() }));
    auto refused = KeyedUnarchiver::fromData(data, { .maximumSize = data.size() - 1 });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ArchiveErrorCode::LimitExceeded));
}

class KeyedUnarchiverReadersTest : public testing::Test {
protected:
    KeyedUnarchiver unarchiver { ArchiveMap {
        { "bytes", QByteArray("b") },
        { "text", "t" },
        { "integer", 7 },
        { "texts", QStringList { "a", "b" } },
        { "mixed", ArchiveArray { "a", 1 } },
        { "bytes map", ArchiveMap { { "x", QByteArray("1") }, { "y", QByteArray() } } },
        { "text map", ArchiveMap { { "x", "1" } } },
    } };
};

TEST_F(KeyedUnarchiverReadersTest, TellsAMissingKeyFromAValueOfAnotherType)
{
    auto missing = unarchiver.decodeBytes("absent");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(hasCode(missing.error(), ArchiveErrorCode::MissingKey));

    auto wrong = unarchiver.decodeBytes("text");
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(hasCode(wrong.error(), ArchiveErrorCode::TypeMismatch));

    EXPECT_FALSE(unarchiver.decodeInteger("text"));
    EXPECT_FALSE(unarchiver.decodeDouble("integer"));
    EXPECT_FALSE(unarchiver.decodeBoolean("integer"));
    EXPECT_EQ(unarchiver.decodeInteger("integer").valueOr(0), 7);
    EXPECT_EQ(unarchiver.decodeText("text").valueOr({}), "t");
}

TEST_F(KeyedUnarchiverReadersTest, ReadsTypedCollectionsOnlyWhenEveryElementFits)
{
    EXPECT_EQ(unarchiver.decodeTextArray("texts").valueOr({}), (QStringList { "a", "b" }));
    EXPECT_FALSE(unarchiver.decodeTextArray("mixed"));
    EXPECT_FALSE(unarchiver.decodeTextArray("text"));

    auto bytesMap = unarchiver.decodeBytesMap("bytes map");
    ASSERT_TRUE(bytesMap);
    EXPECT_EQ(bytesMap->value("x"), QByteArray("1"));
    EXPECT_TRUE(bytesMap->contains("y"));
    auto textMap = unarchiver.decodeBytesMap("text map");
    ASSERT_FALSE(textMap);
    EXPECT_TRUE(hasCode(textMap.error(), ArchiveErrorCode::TypeMismatch));
}

} // namespace
