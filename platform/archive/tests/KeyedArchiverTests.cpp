#include <Platform/ArchiveError.h>
#include <Platform/KeyedArchiver.h>
#include <Platform/KeyedUnarchiver.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Platform;

namespace {

// The byte form is what other builds and other machines read, and what the
// content checksum is taken over: it must not drift.
struct EncodingCase {
    const char* name;
    ArchiveMap root;
    const char* hex;
};

void PrintTo(const EncodingCase& row, std::ostream* os) { *os << row.name; }

const EncodingCase kEncodingCases[] = {
    { "empty_root", {}, "a0" },
    { "bytes", { { "b", QByteArray("\x00\xff", 2) } }, "a161624200ff" },
    { "empty_bytes", { { "b", QByteArray() } }, "a1616240" },
    { "text_as_utf8", { { "t", QString::fromUtf8("é") } }, "a1617462c3a9" },
    { "small_integer", { { "i", 1 } }, "a1616901" },
    { "minus_one", { { "i", -1 } }, "a1616920" },
    { "int64_max", { { "i", std::numeric_limits<std::int64_t>::max() } }, "a161691b7fffffffffffffff" },
    { "int64_min", { { "i", std::numeric_limits<std::int64_t>::min() } }, "a161693b7fffffffffffffff" },
    { "whole_double_stays_double", { { "d", 1.0 } }, "a16164fb3ff0000000000000" },
    { "booleans", { { "f", false }, { "t", true } }, "a26166f46174f5" },
    { "keys_in_fixed_order", { { "b", 1 }, { "a", 2 } }, "a2616102616201" },
    { "empty_array_and_map", { { "a", ArchiveArray {} }, { "m", ArchiveMap {} } }, "a2616180616da0" },
    { "object_is_tag_27_pair", { { "o", ArchivedObject { "C", { { "k", true } } } } }, "a1616fd81b826143a1616bf5" },
};

class KeyedArchiverEncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(KeyedArchiverEncodingTest, WritesTheDocumentedBytes)
{
    KeyedArchiver archiver;
    for (const auto& [key, value] : GetParam().root)
        archiver.encode(key, value);
    auto data = archiver.encodedData();
    ASSERT_TRUE(data) << data.error().message;
    EXPECT_EQ(data->toHex(), QByteArray(GetParam().hex));
}

INSTANTIATE_TEST_SUITE_P(Values, KeyedArchiverEncodingTest, testing::ValuesIn(kEncodingCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(KeyedArchiverTest, LaterEncodeOfAKeyReplacesTheEarlierValue)
{
    KeyedArchiver archiver;
    archiver.encode("k", 1);
    archiver.encode("k", "two");
    ASSERT_EQ(archiver.values().size(), 1u);
    EXPECT_EQ(archiver.values().at("k"), ArchiveValue("two"));
}

ArchiveValue nestedArrays(int levels)
{
    ArchiveValue value = ArchiveArray {};
    for (int level = 1; level < levels; ++level)
        value = ArchiveArray { value };
    return value;
}

// The encoder refuses what the decoder would refuse, so nothing is stored that
// reads back as nothing.
TEST(KeyedArchiverTest, RefusesAnArchiveOverTheLimitsThatTheDecoderKeeps)
{
    ArchiveLimits limits;
    KeyedArchiver deepest;
    deepest.encode("a", nestedArrays(limits.maximumDepth - 1));
    auto fits = deepest.encodedData(limits);
    ASSERT_TRUE(fits) << fits.error().message;
    EXPECT_TRUE(KeyedUnarchiver::fromData(*fits, limits));

    KeyedArchiver tooDeep;
    tooDeep.encode("a", nestedArrays(limits.maximumDepth));
    auto refused = tooDeep.encodedData(limits);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ArchiveErrorCode::LimitExceeded));

    KeyedArchiver many;
    many.encode("a", ArchiveArray(4, ArchiveValue(true)));
    EXPECT_TRUE(many.encodedData({ .maximumValueCount = 5 }));
    auto tooMany = many.encodedData({ .maximumValueCount = 4 });
    ASSERT_FALSE(tooMany);
    EXPECT_TRUE(hasCode(tooMany.error(), ArchiveErrorCode::LimitExceeded));

    KeyedArchiver large;
    large.encode("b", QByteArray(100, 'x'));
    auto tooLarge = large.encodedData({ .maximumSize = 100 });
    ASSERT_FALSE(tooLarge);
    EXPECT_TRUE(hasCode(tooLarge.error(), ArchiveErrorCode::LimitExceeded));
}

QString withLoneSurrogate(char16_t surrogate)
{
    return QString(QChar(surrogate)) + u'x';
}

TEST(KeyedArchiverTest, RefusesWhatCouldNotReadBack)
{
    KeyedArchiver noClass;
    noClass.encode("o", ArchivedObject {});
    auto data = noClass.encodedData();
    ASSERT_FALSE(data);
    EXPECT_TRUE(hasCode(data.error(), ArchiveErrorCode::Malformed));

    // Both keys would be written as "?x".
    KeyedArchiver collidingKeys;
    collidingKeys.encode(withLoneSurrogate(0xd800), 1);
    collidingKeys.encode(withLoneSurrogate(0xdc00), 2);
    EXPECT_FALSE(collidingKeys.encodedData());
}

TEST(KeyedArchiverTest, WritesTextWithALoneSurrogateReadably)
{
    KeyedArchiver archiver;
    archiver.encode("t", withLoneSurrogate(0xd800));
    auto data = archiver.encodedData();
    ASSERT_TRUE(data);
    auto unarchiver = KeyedUnarchiver::fromData(*data);
    ASSERT_TRUE(unarchiver) << unarchiver.error().message;
    EXPECT_EQ(unarchiver->decodeText("t").valueOr({}), "?x");
}

} // namespace
