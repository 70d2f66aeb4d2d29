/*
 * Checks the byte form of pasteboard item lists in both directions. Good lists go through
 * archiveList and unarchiveList and must come back equal, in order and with repeatable bytes.
 * Damaged input, either built from wrongly shaped values or cut and patched from a valid archive,
 * must read as an empty list, never as part of one. Since unarchiveList gives the same empty list
 * for a failure and for a truly empty archive, a separate test proves that the archive being
 * patched is readable to begin with.
 */
#include <TolvanCore/PasteboardItem.h>

#include <Platform/Archiving.h>

#include <gtest/gtest.h>

using namespace TolvanCore;
using Platform::ArchiveArray;
using Platform::ArchivedObject;
using Platform::ArchiveMap;

namespace {

QByteArray everyByte()
{
    QByteArray bytes;
    // The counter is an int because a one-byte type could never reach 256 and the loop would not
    // end.
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

// Mixes the states a type can be in: with bytes, with zero bytes, and listed with no bytes at all.
// The last two must stay distinct after reading. Plain text is set twice, so whatever the second
// call leaves has to survive too.
PasteboardItem severalTypes()
{
    PasteboardItem item;
    item.setString("text", "public.utf8-plain-text");
    item.setData(QByteArray("{\\rtf1 text}"), "public.rtf");
    item.setData(QByteArray(), "org.nspasteboard.source");
    item.setData(std::nullopt, "listed.without.bytes");
    item.setString("again", "public.utf8-plain-text");
    return item;
}

PasteboardItem binaryData()
{
    PasteboardItem item;
    item.setData(everyByte(), "public.png");
    // 100,000 bytes do not fit a 16-bit length, whose limit is 65,535.
    item.setData(QByteArray(100'000, '\0'), "public.tiff");
    return item;
}

// Type names serve as keys in the archive, so they are tried with non-Latin text, an emoji that
// takes several UTF-16 units, and a null string.
PasteboardItem unicodeTypes()
{
    PasteboardItem item;
    item.setData(QByteArray("a"), QString::fromUtf8("com.例え.タイプ"));
    item.setData(QByteArray("b"), QString::fromUtf8("emoji.👋🏽"));
    item.setData(QByteArray("c"), QString());
    return item;
}

struct RoundTripCase {
    // Becomes part of the test name, so it may hold only letters, digits and underscores and must
    // be unique in its table.
    const char* name;
    std::vector<PasteboardItem> items;
};

// Without this, GoogleTest would print the raw bytes of the struct in its messages.
void PrintTo(const RoundTripCase& row, std::ostream* os) { *os << row.name; }

const RoundTripCase kRoundTripCases[] = {
    { "empty_list", {} },
    { "empty_item", { PasteboardItem() } },
    { "one_item_several_types", { severalTypes() } },
    { "binary_data", { binaryData() } },
    { "unicode_type_names", { unicodeTypes() } },
    { "three_items_in_order", { PasteboardItem::textItem("1"), binaryData(), PasteboardItem::textItem("3") } },
};

class PasteboardItemArchiveRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PasteboardItemArchiveRoundTripTest, ReadsBackTheSameItemsInOrder)
{
    auto data = PasteboardItem::archiveList(GetParam().items);
    ASSERT_TRUE(data) << data.error().message;
    // Holds for the empty list as well, so zero bytes are never the archive of anything.
    EXPECT_FALSE(data->isEmpty());
    // In the empty_list row this cannot tell a good read from a failed one, as both give an empty
    // list; the checks on the data carry that row.
    EXPECT_EQ(PasteboardItem::unarchiveList(*data), GetParam().items);
    // The same list always archives to the same bytes (the content checksum
    // is taken over them).
    EXPECT_EQ(PasteboardItem::archiveList(GetParam().items).valueOr({}), *data);
}

INSTANTIATE_TEST_SUITE_P(Lists, PasteboardItemArchiveRoundTripTest, testing::ValuesIn(kRoundTripCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteboardItemArchiveTest, AnEmptyItemIsAnObjectWithEmptyTypesAndData)
{
    Platform::KeyedArchiver archiver;
    PasteboardItem().encode(archiver);
    // Both keys are written even when there is nothing in them, because the reader rejects an item
    // that lacks either one, as types_without_data and data_without_types show.
    EXPECT_EQ(archiver.values(), (ArchiveMap { { "types", ArchiveArray {} }, { "data", ArchiveMap {} } }));

    // Takes the single-object route, where the item itself is the root and not an element of a
    // list.
    auto data = Platform::archiveRootObject(PasteboardItem());
    ASSERT_TRUE(data);
    auto decoded = Platform::unarchiveRootObject<PasteboardItem>(*data);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, PasteboardItem());
}

// Every strict prefix of a real content archive reads as no content.
TEST(PasteboardItemArchiveTest, AnArchiveCutAtAnyByteReadsAsTheEmptyList)
{
    auto data = PasteboardItem::archiveList({ severalTypes(), unicodeTypes(), PasteboardItem() });
    ASSERT_TRUE(data);
    // Stops one byte short of the full size, since the whole archive does read. A cut that falls
    // after the first item is complete must still lose that item.
    for (qsizetype length = 0; length < data->size(); ++length)
        ASSERT_TRUE(PasteboardItem::unarchiveList(data->left(length)).empty()) << "cut at " << length;
}

QByteArray archived(Platform::ArchiveValue root)
{
    auto data = Platform::archiveRootValue(std::move(root));
    // Needed because the fallback of empty bytes also reads as an empty list: without it, a case
    // that could not be built would pass unnoticed.
    EXPECT_TRUE(data) << data.error().message;
    return data.valueOr({});
}

ArchivedObject itemObject(ArchiveMap values)
{
    // The class name is the right one, so a case built on this is wrong only in its values.
    return ArchivedObject { PasteboardItem::kArchiveClassName, std::move(values) };
}

QByteArray validArchive()
{
    PasteboardItem item;
    item.setData(QByteArray("A"), "t");
    return PasteboardItem::archiveList({ item }).valueOr({});
}

// The valid archive with one part of its bytes swapped for another.
QByteArray validArchiveWith(const char* fromHex, const QByteArray& to)
{
    auto data = validArchive();
    auto from = QByteArray::fromHex(fromHex);
    // If the encoding changed and the pattern were gone, replace would do nothing; this names the
    // pattern that was not found. When it is found, replace swaps every occurrence, so a pattern
    // should match just one place.
    EXPECT_TRUE(data.contains(from)) << fromHex;
    return data.replace(from, to);
}

// Built when the test runs, so that a fault in building one shows in its own test.
struct MalformedCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    QByteArray (*data)();
};

void PrintTo(const MalformedCase& row, std::ostream* os) { *os << row.name; }

// An item object with an empty "types" array and the given "data".
ArchivedObject itemWithData(Platform::ArchiveValue data)
{
    return itemObject({ { "types", ArchiveArray {} }, { "data", std::move(data) } });
}

// An item object with the given "types" and an empty "data" map.
ArchivedObject itemWithTypes(Platform::ArchiveValue types)
{
    return itemObject({ { "types", std::move(types) }, { "data", ArchiveMap {} } });
}

// Most rows are well-formed archives of the wrong shape, the others are broken bytes. The pair
// good_item_then_bad_item matters for callers: one bad element discards the whole list, including
// the good item before it.
const MalformedCase kMalformedCases[] = {
    { "no_bytes", [] { return QByteArray(); } },
    { "random_bytes", [] { return QByteArray::fromHex("d1ce5a17e4f0099b21cc3e0f77a865f3b1c0deadbeef"); } },
    { "text_bytes", [] { return QByteArray("types data root"); } },
    { "single_item_not_in_an_array", [] { return archived(itemWithData(ArchiveMap {})); } },
    { "no_root", [] { return Platform::KeyedArchiver().encodedData().valueOr({}); } },
    { "root_array_of_text", [] { return archived(ArchiveArray { "public.utf8-plain-text" }); } },
    { "element_of_another_class",
        [] {
            // Apart from the class name this is a valid empty item, so the name alone has to cause
            // the rejection.
            ArchivedObject stranger = itemWithData(ArchiveMap {});
            stranger.className = "Other.Item";
            return archived(ArchiveArray { stranger });
        } },
    { "types_of_numbers", [] { return archived(ArchiveArray { itemWithTypes(ArchiveArray { 1, 2 }) }); } },
    { "types_mixed", [] { return archived(ArchiveArray { itemWithTypes(ArchiveArray { "t", 2 }) }); } },
    { "types_a_single_text", [] { return archived(ArchiveArray { itemWithTypes("t") }); } },
    { "types_without_data",
        [] { return archived(ArchiveArray { itemObject({ { "types", ArchiveArray { "t" } } }) }); } },
    { "data_without_types", [] { return archived(ArchiveArray { itemObject({ { "data", ArchiveMap {} } }) }); } },
    { "data_holding_text", [] { return archived(ArchiveArray { itemWithData(ArchiveMap { { "t", "text" } }) }); } },
    { "data_holding_a_number", [] { return archived(ArchiveArray { itemWithData(ArchiveMap { { "t", 1 } }) }); } },
    { "data_holding_an_object",
        [] { return archived(ArchiveArray { itemWithData(ArchiveMap { { "t", itemWithData(ArchiveMap {}) } }) }); } },
    { "data_an_array", [] { return archived(ArchiveArray { itemWithData(ArchiveArray {}) }); } },
    // Tag 1 (an epoch date) in place of the bytes "A".
    { "data_holding_a_date", [] { return validArchiveWith("61744141", QByteArray::fromHex("6174c100")); } },
    { "good_item_then_bad_item",
        [] { return archived(ArchiveArray { itemWithData(ArchiveMap {}), itemObject({}) }); } },
    // Declared lengths far past the end of the bytes.
    { "huge_byte_string",
        [] { return validArchiveWith("61744141", QByteArray::fromHex("61745bffffffffffffffff41")); } },
    { "huge_root_array",
        [] { return validArchiveWith("64726f6f7481", QByteArray::fromHex("64726f6f749bffffffffffffffff")); } },
    { "huge_types_array",
        [] { return validArchiveWith("65747970657381", QByteArray::fromHex("65747970657399ffff")); } },
    { "deep_nesting",
        [] {
            // A reader that recursed once for each level without a limit could run out of stack
            // here, which would end the whole test program and not just fail this case.
            return QByteArray::fromHex("a164726f6f74") + QByteArray(100'000, '\x81') + QByteArray::fromHex("80");
        } },
    { "trailing_garbage", [] { return validArchive() + QByteArray("\x00", 1); } },
    { "two_archives", [] { return validArchive() + validArchive(); } },
};

class PasteboardItemMalformedArchiveTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(PasteboardItemMalformedArchiveTest, ReadsAsTheEmptyListEveryTime)
{
    const QByteArray data = GetParam().data();
    EXPECT_TRUE(PasteboardItem::unarchiveList(data).empty());
    // The second read of the same bytes shows that a failed read leaves nothing behind that
    // changes the next one.
    EXPECT_TRUE(PasteboardItem::unarchiveList(data).empty());
}

INSTANTIATE_TEST_SUITE_P(Archives, PasteboardItemMalformedArchiveTest, testing::ValuesIn(kMalformedCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteboardItemArchiveTest, TheMalformedCasesDifferFromAGoodArchiveOnlyWhereTheySay)
{
    // Guards the byte surgery above: the unmodified archive does read.
    auto items = PasteboardItem::unarchiveList(validArchive());
    // Fatal, because indexing an empty vector on the next line would be undefined behaviour.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].data("t"), QByteArray("A"));
}

} // namespace
