/*
 * Tests the interpretation of raw X11 replies without an X server. Small builders lay out
 * GetProperty and GetAtomName replies byte by byte and can announce a wrong length on purpose. The
 * replies go through X11PropertyTransfer, first takeFirst and then takePart for each INCR part,
 * and the final step decides which results are checked. Further tables cover the list of target
 * atoms and atom names, and single tests cover request sizes and packet sizes.
 */
#include "X11PropertyTransfer.h"
#include "X11Replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

using namespace Platform;

namespace {

using Step = X11PropertyTransfer::Step;

// The transfer is told which atom means INCR through its constructor, so this number only has to
// differ from the other types used here.
constexpr std::uint32_t kIncr = 100;
constexpr std::uint32_t kUtf8 = 200;
constexpr std::uint32_t kAtom = 4;

// Copies the field in the machine's own byte order. memcpy makes an unaligned offset harmless, but
// the buffer must already reach past offset plus the size of the field.
template<typename Field>
void put(QByteArray& bytes, qsizetype offset, Field value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(Field));
}

// A GetProperty reply as the server sends it; `claimedItems` overrides the
// item count the header announces.
QByteArray propertyReply(std::uint32_t type, std::uint8_t format, const QByteArray& value, std::uint32_t bytesAfter = 0,
    std::optional<std::uint32_t> claimedItems = std::nullopt)
{
    // X pads a value to whole four-byte words: "hello" has 5 bytes, so padded is 8 and the length
    // field says 2 words.
    const qsizetype padded = (value.size() + 3) / 4 * 4;
    QByteArray reply(X11Replies::kHeaderBytes + padded, '\0');
    put<std::uint8_t>(reply, 0, X11Replies::kReplyType);
    put<std::uint8_t>(reply, 1, format);
    put<std::uint32_t>(reply, 4, static_cast<std::uint32_t>(padded / 4));
    put<std::uint32_t>(reply, 8, type);
    put<std::uint32_t>(reply, 12, bytesAfter);
    // Format 0 goes with an absent property and must not reach the division. Otherwise the count
    // is in units of the format, so 4 bytes in format 32 are 1 item.
    const std::uint32_t items = format == 0 ? 0 : static_cast<std::uint32_t>(value.size() / (format / 8));
    put<std::uint32_t>(reply, 16, claimedItems.value_or(items));
    std::memcpy(reply.data() + X11Replies::kHeaderBytes, value.constData(), static_cast<std::size_t>(value.size()));
    return reply;
}

// For a property that does not exist the server answers with type None, format 0 and no value.
QByteArray absent() { return propertyReply(0, 0, {}); }
// The value of an INCR property is a single 32-bit number, the announced size, and not part of the
// data.
QByteArray incr(std::uint32_t size) { return propertyReply(kIncr, 32, QByteArray(reinterpret_cast<const char*>(&size), 4)); }
QByteArray text(const QByteArray& value, std::uint32_t bytesAfter = 0) { return propertyReply(kUtf8, 8, value, bytesAfter); }

// The name's length is a 16-bit byte count at offset 8, apart from the word count at offset 4.
// claimedLength changes only the former, so a reply can promise more than it holds.
QByteArray atomNameReply(const QByteArray& name, std::optional<std::uint16_t> claimedLength = std::nullopt)
{
    const qsizetype padded = (name.size() + 3) / 4 * 4;
    QByteArray reply(X11Replies::kHeaderBytes + padded, '\0');
    put<std::uint8_t>(reply, 0, X11Replies::kReplyType);
    put<std::uint32_t>(reply, 4, static_cast<std::uint32_t>(padded / 4));
    put<std::uint16_t>(reply, 8, claimedLength.value_or(static_cast<std::uint16_t>(name.size())));
    std::memcpy(reply.data() + X11Replies::kHeaderBytes, name.constData(), static_cast<std::size_t>(name.size()));
    return reply;
}

// One conversation with the server. Fields after last have defaults, so a row fills in only what
// its outcome makes meaningful.
struct TransferCase {
    const char* name;
    std::int64_t maxBytes;
    // The reply after the SelectionNotify, then those of the INCR parts.
    std::vector<QByteArray> replies;
    Step last;
    QByteArray bytes {}; // when complete
    std::uint32_t type { 0 }; // when complete
    std::int64_t seenBytes { 0 }; // when too large
};

void PrintTo(const TransferCase& row, std::ostream* out) { *out << row.name; }

// seenBytes counts what is held plus what the server still has: "hell" with 9 bytes left is 13. In
// the joining row an absent property between parts does not end the transfer; the empty part does,
// and its type is the one reported. That row announces 9 bytes and completes with 8, so the
// announced size is not binding. A part with more left on the server is too large even when the
// total, 4 of 16, would fit.
const TransferCase kTransferCases[] = {
    { "one_reply", 16, { text("hello") }, Step::Complete, "hello", kUtf8 },
    { "exactly_the_limit", 5, { text("hello") }, Step::Complete, "hello", kUtf8 },
    { "no_property", 16, { absent() }, Step::Absent },
    { "one_byte_over_the_limit", 4, { text("hello") }, Step::TooLarge, {}, 0, 5 },
    { "more_left_on_the_server", 16, { text("hell", 9) }, Step::TooLarge, {}, 0, 13 },
    { "incr_parts_join_and_the_empty_part_names_the_type", 16,
        { incr(9), text("hell"), absent(), text("o, w"), propertyReply(kAtom, 8, {}) }, Step::Complete, "hello, w", kAtom },
    { "incr_of_nothing", 16, { incr(0), text({}) }, Step::Complete, {}, kUtf8 },
    { "incr_part_past_the_room_left", 6, { incr(8), text("hell"), text("o, w") }, Step::TooLarge, {}, 0, 8 },
    { "incr_part_with_more_left", 16, { incr(8), text("he", 2) }, Step::TooLarge, {}, 0, 4 },
    { "value_past_the_reply", 16, { propertyReply(kUtf8, 8, "abcd", 0, 5) }, Step::Malformed },
    { "items_of_a_wider_format_past_the_reply", 16, { propertyReply(kAtom, 32, "abcd", 0, 2) }, Step::Malformed },
    { "format_that_x_has_not", 16, { propertyReply(kUtf8, 12, "abcd", 0, 1) }, Step::Malformed },
    { "header_cut_short", 16, { text("hello").first(20) }, Step::Malformed },
    { "words_cut_short", 16, { text("hello").chopped(4) }, Step::Malformed },
    { "incr_part_past_the_reply", 16, { incr(8), propertyReply(kUtf8, 8, "ab", 0, 200) }, Step::Malformed },
};

class X11PropertyTransferTest : public testing::TestWithParam<TransferCase> {};

TEST_P(X11PropertyTransferTest, InterpretsReplies)
{
    const TransferCase& row = GetParam();
    X11PropertyTransfer transfer(kIncr, row.maxBytes);
    Step step = transfer.takeFirst(row.replies.front());
    for (std::size_t index = 1; index < row.replies.size(); ++index) {
        // A row with several replies must announce INCR first and then keep asking for parts.
        // Stopping here when it does not avoids feeding parts to a transfer that has already
        // ended.
        ASSERT_TRUE(step == (index == 1 ? Step::Incremental : Step::AwaitPart)) << "before reply " << index;
        step = transfer.takePart(row.replies[index]);
    }
    ASSERT_EQ(step, row.last);
    // Data is taken only from a completed transfer, and the size seen is compared only for one
    // that was too large.
    if (step == Step::Complete) {
        const X11PropertyData data = transfer.takeData();
        EXPECT_EQ(data.bytes, row.bytes);
        EXPECT_EQ(data.type, row.type);
    }
    if (step == Step::TooLarge) {
        EXPECT_EQ(transfer.seenBytes(), row.seenBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, X11PropertyTransferTest, testing::ValuesIn(kTransferCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(X11PropertyTransferTest, AsksForOneWordMoreThanTheRoomLeft)
{
    X11PropertyTransfer transfer(kIncr, 10);
    // With room for 10 bytes it asks for 3 words, 12 bytes, so an overrun shows up in the reply
    // itself. After 8 bytes have arrived, 2 remain and 1 word is enough.
    EXPECT_EQ(transfer.wordsToRead(), 3u);
    ASSERT_EQ(transfer.takeFirst(incr(10)), Step::Incremental);
    ASSERT_EQ(transfer.takePart(text("abcdefgh")), Step::AwaitPart);
    EXPECT_EQ(transfer.receivedBytes(), 8);
    EXPECT_EQ(transfer.wordsToRead(), 1u);
    // A limit of 2^40 bytes would need about 2^38 words, more than the 32-bit length field can
    // hold, so the request stops at the largest value.
    EXPECT_EQ(X11PropertyTransfer(kIncr, std::int64_t { 1 } << 40).wordsToRead(), 0xffffffffu);
}

struct TargetsCase {
    const char* name;
    QByteArray bytes;
    int maxTargets;
    std::vector<std::uint32_t> atoms;
    // Counts the whole atoms in the property, including those cut off by maxTargets.
    std::size_t offered;
    // An atom to be kept even when it lies past the limit. 0 is None in X and asks for nothing.
    std::uint32_t wanted { 0 };
};

void PrintTo(const TargetsCase& row, std::ostream* out) { *out << row.name; }

// Lays the values out as four-byte words in the machine's byte order, the form of a format 32
// property.
QByteArray words(std::initializer_list<std::uint32_t> values)
{
    QByteArray bytes;
    for (const std::uint32_t value : values)
        bytes.append(reinterpret_cast<const char*>(&value), 4);
    return bytes;
}

// With 1, 2, 3, 9, 4, a limit of 2 and 9 wanted, the result is 1, 2, 9, one more than the limit,
// with 5 offered. If 9 is already among the first two it is not added again. Six bytes hold one
// whole atom, and the two left over are not counted.
const TargetsCase kTargetsCases[] = {
    { "all_taken", words({ 1, 2, 3 }), 8, { 1, 2, 3 }, 3 },
    { "cut_at_the_limit", words({ 1, 2, 3 }), 2, { 1, 2 }, 3 },
    { "partial_word_dropped", words({ 7 }) + "ab", 8, { 7 }, 1 },
    { "no_targets", {}, 8, {}, 0 },
    { "negative_limit_takes_none", words({ 1 }), -1, {}, 1 },
    { "wanted_past_the_limit_follows_the_taken", words({ 1, 2, 3, 9, 4 }), 2, { 1, 2, 9 }, 5, 9 },
    { "wanted_within_the_limit_is_taken_once", words({ 9, 2, 3, 9 }), 2, { 9, 2 }, 4, 9 },
    { "wanted_but_not_offered", words({ 1, 2, 3 }), 2, { 1, 2 }, 3, 9 },
    { "wanted_with_a_limit_of_none", words({ 1, 9 }), 0, { 9 }, 2, 9 },
};

class X11TargetAtomsTest : public testing::TestWithParam<TargetsCase> {};

TEST_P(X11TargetAtomsTest, ReadsTheAtoms)
{
    const X11TargetAtoms taken
        = x11TargetAtoms(X11PropertyData { GetParam().bytes, kAtom, 32 }, GetParam().maxTargets, GetParam().wanted);
    EXPECT_EQ(taken.atoms, GetParam().atoms);
    EXPECT_EQ(taken.offered, GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Cases, X11TargetAtomsTest, testing::ValuesIn(kTargetsCases),
    [](const auto& row) { return std::string(row.param.name); });

struct AtomNameCase {
    const char* name;
    QByteArray reply;
    // std::nullopt means the reply could not be read, while an empty QString is a valid atom name
    // of no characters.
    std::optional<QString> expected;
};

void PrintTo(const AtomNameCase& row, std::ostream* out) { *out << row.name; }

// The error row is 32 zero bytes: its first byte is 0, which marks an error packet and not a
// reply. In the last row only a padding byte is missing, since the 10 characters are padded to 12,
// yet the reply is refused because it is shorter than its length field says.
const AtomNameCase kAtomNameCases[] = {
    { "name", atomNameReply("text/plain"), QStringLiteral("text/plain") },
    { "latin1_name", atomNameReply("caf\xe9"), QStringLiteral(u"café") },
    { "empty_name", atomNameReply({}), QString() },
    { "name_past_the_reply", atomNameReply("abcd", 5), std::nullopt },
    { "an_error_is_no_reply", QByteArray(32, '\0'), std::nullopt },
    { "cut_short", atomNameReply("text/plain").chopped(1), std::nullopt },
};

class X11AtomNameReplyTest : public testing::TestWithParam<AtomNameCase> {};

TEST_P(X11AtomNameReplyTest, ReadsTheName)
{
    EXPECT_EQ(X11Replies::parseAtomNameReply(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, X11AtomNameReplyTest, testing::ValuesIn(kAtomNameCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(X11RepliesTest, PacketSizeFollowsTheReplyLengthAndEventsAreThirtyTwoBytes)
{
    // A reply is a 32-byte header plus the words it announces, here 32 + 8.
    EXPECT_EQ(X11Replies::packetSize(text("hello")), 40);
    QByteArray event(32, '\0');
    event[0] = 31; // SelectionNotify
    EXPECT_EQ(X11Replies::packetSize(event), 32);
    // Below 32 bytes the size cannot be told yet, so there is no value rather than a guess.
    EXPECT_EQ(X11Replies::packetSize(event.first(31)), std::nullopt);
}

} // namespace
