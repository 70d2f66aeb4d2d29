#include "Model/ContentArchivePacking.h"

#include <TolvanCore/PasteboardItem.h>

#include <QUrl>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

PasteboardItem oneType(const char* type, const QByteArray& bytes)
{
    PasteboardItem item;
    item.setData(bytes, QString::fromLatin1(type));
    return item;
}

QByteArray archive(const std::vector<PasteboardItem>& items)
{
    auto bytes = PasteboardItem::archiveList(items);
    EXPECT_TRUE(bytes);
    return bytes.valueOr(QByteArray());
}

struct PackingCase {
    const char* name;
    QByteArray bytes;
    // The packed form's length, or 0 when the bytes stay as they are.
    qsizetype packedSize;
};

const QByteArray kLongText(70'000, 'a');

const PackingCase kPackingCases[] = {
    { "ShortText", archive({ PasteboardItem::textItem(QStringLiteral("Stored note number 7")) }), 1 + 1 + 20 },
    { "EmptyText", archive({ PasteboardItem::textItem(QString()) }), 1 + 1 },
    { "LongText", archive({ oneType("public.utf8-plain-text", kLongText) }), 1 + 5 + kLongText.size() },
    { "Png", archive({ oneType("public.png", QByteArray("\x89PNG....", 8)) }), 1 + 1 + 8 },
    { "FileAddress", archive({ oneType("public.file-url", "file:///home/user/a.pdf") }), 1 + 1 + 23 },
    { "LinkOfSeveralTypes", archive({ PasteboardItem::linkItem(QUrl("https://example.com/"), QStringLiteral("Example")) }), 0 },
    { "TwoItems", archive({ PasteboardItem::textItem(QStringLiteral("a")), PasteboardItem::textItem(QStringLiteral("b")) }), 0 },
    { "NoItems", archive({}), 0 },
    { "UnlistedType", archive({ oneType("org.example.private", "bytes") }), 0 },
    { "NoArchive", QByteArray("\xA1 not an archive"), 0 },
};

class ContentArchivePackingTest : public testing::TestWithParam<PackingCase> { };

TEST_P(ContentArchivePackingTest, PacksOneTypeArchivesAndGivesTheSameBytesBack)
{
    const PackingCase& row = GetParam();
    const auto packing = Model::contentArchivePacking();
    const std::optional<QByteArray> packed = packing->pack(row.bytes);
    if (row.packedSize == 0) {
        EXPECT_EQ(packed, std::nullopt);
        return;
    }
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->size(), row.packedSize);
    EXPECT_EQ(packing->unpack(*packed), row.bytes);
}

INSTANTIATE_TEST_SUITE_P(Archives, ContentArchivePackingTest, testing::ValuesIn(kPackingCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ContentArchivePackingForms, UnknownTypeNumberOrNothingUnpacksToNothing)
{
    const auto packing = Model::contentArchivePacking();
    EXPECT_EQ(packing->unpack(QByteArrayView("\xFF" "bytes")), std::nullopt);
    EXPECT_EQ(packing->unpack(QByteArrayView()), std::nullopt);
}

} // namespace
} // namespace TolvanCore
