/*
 * Checks how a content record keeps a list of pasteboard items as archived bytes. Lists are set,
 * saved and read back in order, and raw bytes that are no valid list are put in directly to show
 * that they read as an empty list and stay as they were. The malformed rows come from small
 * builders that spoil or misuse a real archive, or from random bytes.
 */
#include <TolvanCore/SnippetData.h>

#include "ModelTestSupport.h"

#include <Platform/Archiving.h>

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using ModelTesting::ModelTest;

TEST_F(ModelTest, ANewContentRecordReadsAsTheEmptyList)
{
    SnippetData* data = SnippetData::create(context());
    EXPECT_TRUE(data->pasteboardItems().empty());
}

TEST_F(ModelTest, ContentRoundTripsThroughTheStoreInOrder)
{
    PasteboardItem rich;
    rich.setData("{\\rtf1 x}", "public.rtf");
    rich.setData("x", "public.utf8-plain-text");
    PasteboardItem binary;
    // The length is given because the first byte is zero, which would end a plain C string at
    // once.
    binary.setData(QByteArray("\x00\xff\x01", 3), "public.png");
    const std::vector<PasteboardItem> items { PasteboardItem::textItem("one"), rich, binary };

    SnippetData* data = SnippetData::create(context());
    ASSERT_TRUE(data->setPasteboardItems(items));
    save();
    // Drops the values held in memory, so the read below has to come from the store.
    context().refresh(*data, Platform::MergeChanges::Discard);
    const auto read = data->pasteboardItems();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read, items);
    EXPECT_EQ(read[1].types(), (QStringList { "public.rtf", "public.utf8-plain-text" }));
}

TEST_F(ModelTest, AnEmptyListArchivesToBytes)
{
    SnippetData* data = SnippetData::create(context());
    ASSERT_TRUE(data->setPasteboardItems({}));
    // A list set to empty still leaves bytes behind, though it reads the same as a new record.
    EXPECT_FALSE(data->rawPasteboardItems().value_or(QByteArray()).isEmpty());
    EXPECT_TRUE(data->pasteboardItems().empty());
}

QByteArray randomBytes()
{
    QByteArray bytes(512, Qt::Uninitialized);
    // A fixed seed gives the same junk on each run.
    QRandomGenerator generator(11);
    for (auto& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

QByteArray singleItemArchive()
{
    // Properly archived, but the root is one item where the reader expects a list.
    auto bytes = Platform::archiveRootObject(PasteboardItem::textItem("lone"));
    return bytes ? *bytes : QByteArray();
}

QByteArray truncatedArchive()
{
    QByteArray bytes = *PasteboardItem::archiveList({ PasteboardItem::textItem("cut short") });
    bytes.chop(3);
    return bytes;
}

struct MalformedCase {
    const char* name;
    QByteArray bytes;
};

class MalformedContentTest : public ModelTest, public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedContentTest, ReadsAsTheEmptyListAndKeepsTheBytes)
{
    SnippetData* data = SnippetData::create(context());
    data->setRawPasteboardItems(GetParam().bytes);
    EXPECT_TRUE(data->pasteboardItems().empty());
    // Read twice on purpose: the first failed read must not change what the second one answers,
    // nor the raw bytes compared below.
    EXPECT_TRUE(data->pasteboardItems().empty());
    EXPECT_EQ(data->rawPasteboardItems().value_or(QByteArray()), GetParam().bytes);
}

const MalformedCase kMalformed[] = {
    { "empty", QByteArray() },
    { "random", randomBytes() },
    { "single_item_not_array", singleItemArchive() },
    { "truncated", truncatedArchive() },
    { "huge_length_claim", QByteArray::fromHex("d81ba16474797065739bffffffffffffffff") },
};

INSTANTIATE_TEST_SUITE_P(Cases, MalformedContentTest, testing::ValuesIn(kMalformed),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanCore
