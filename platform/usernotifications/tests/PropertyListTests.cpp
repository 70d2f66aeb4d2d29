#include <Platform/PropertyList.h>

#include <gtest/gtest.h>

#include <limits>

namespace Platform {
namespace {

struct RoundTripCase {
    const char* name;
    PropertyList value;
};

const RoundTripCase kRoundTrips[] = {
    { "text", PropertyList("zärtlich 🙂") },
    { "int64_min", PropertyList(std::numeric_limits<std::int64_t>::min()) },
    { "int64_max", PropertyList(std::numeric_limits<std::int64_t>::max()) },
    { "minus_one", PropertyList(std::int64_t { -1 }) },
    { "double", PropertyList(0.1) },
    { "boolean", PropertyList(true) },
    { "date_with_micros", PropertyList(Date { 819'207'030.5 }) },
    { "date_before_reference", PropertyList(Date { -86'400.0 }) },
    { "bytes_with_nul", PropertyList(QByteArray("a\0b", 3)) },
    { "empty_dictionary", PropertyList(PropertyListDictionary {}) },
    { "nested", PropertyList(PropertyListDictionary { { "list", PropertyListArray { 1, "two", 3.5 } },
                    { "inner", PropertyListDictionary { { "flag", false } } } }) },
};

class PropertyListRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PropertyListRoundTrip, ReadsBackEqual)
{
    const auto bytes = writeBinaryPropertyList(GetParam().value);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->startsWith("bplist00"));
    const auto read = readBinaryPropertyList(*bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PropertyListRoundTrip, testing::ValuesIn(kRoundTrips),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PropertyListTest, DateOutsideTheFormatsRangeCannotBeWritten)
{
    // 2100-01-01 lies past the 32-bit seconds the format's dates hold here.
    EXPECT_FALSE(writeBinaryPropertyList(PropertyList(Date { 3'155'673'600.0 })));
    const PropertyList nested(PropertyListDictionary { { "when", PropertyListArray { Date { -3.0e9 } } } });
    EXPECT_FALSE(writeBinaryPropertyList(nested));
}

TEST(PropertyListTest, BytesThatAreNoBinaryListDoNotRead)
{
    EXPECT_FALSE(readBinaryPropertyList(QByteArray()));
    EXPECT_FALSE(readBinaryPropertyList("<?xml version=\"1.0\"?><plist><dict/></plist>"));
    EXPECT_FALSE(readBinaryPropertyList("bplist00 but then nothing sensible"));
    auto bytes = *writeBinaryPropertyList(PropertyList(PropertyListDictionary { { "k", "value" } }));
    EXPECT_FALSE(readBinaryPropertyList(bytes.left(bytes.size() - 4)));
}

} // namespace
} // namespace Platform
