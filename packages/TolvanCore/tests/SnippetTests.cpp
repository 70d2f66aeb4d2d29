/*
 * Checks what an item holds once it is made from pasteboard content: checksum, content digest,
 * content record, device, text parts, accent colour and title. Expected checksums and digests are
 * worked out in the tests from archive bytes and compared with what the item reports. Because the
 * digest depends on the content record, its test swaps that record and saves again. A table of
 * spoiled items, run as one test per row, shows that a save refuses an item that lacks its
 * checksum, content record or content.
 */
#include <TolvanCore/Snippet.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/Device.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/ObjectStoreError.h>

#include "ModelTestSupport.h"

#include <xxhash.h>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using ModelTesting::ModelTest;

// Gives an item whose only type is an image type, so asking it for text finds none. The length is
// passed because these are raw bytes, not a string; the four bytes are no complete image.
PasteboardItem itemWithoutText()
{
    PasteboardItem item;
    item.setData(QByteArray("\x89PNG", 4), QStringLiteral("public.png"));
    return item;
}

TEST_F(ModelTest, APlainItemFromNoContentHasTheArchiveDigestAndAnEmptyContentRecord)
{
    Snippet* item = Snippet::make({}, context());
    ASSERT_NE(item, nullptr);
    // An empty list still archives to some bytes, so there is something to hash and the content
    // record is not empty, although it unpacks to no items.
    const QByteArray archive = *PasteboardItem::archiveList({});
    // The checksum is the 64-bit hash of the archive, with seed 0, combined by exclusive or with
    // the archive's length. It is printed as a signed number, so it can begin with a minus sign;
    // an unsigned conversion would give other text for the upper half of the range.
    const auto expected = static_cast<std::int64_t>(XXH3_64bits_withSeed(archive.constData(), size_t(archive.size()), 0))
        ^ std::int64_t(archive.size());
    EXPECT_EQ(item->checksum(), QString::number(expected));
    ASSERT_NE(item->data(), nullptr);
    EXPECT_FALSE(item->data()->rawPasteboardItems().value_or(QByteArray()).isEmpty());
    EXPECT_TRUE(item->pasteboardItems().empty());
    EXPECT_TRUE(item->createdAt());
    // Making an item sets createdAt but leaves the timestamp unset, so code that sorts by
    // timestamp has to set it separately.
    EXPECT_FALSE(item->timestamp());
    EXPECT_FALSE(item->title());
    EXPECT_TRUE(item->lists().empty());
    save();
}

TEST_F(ModelTest, TheContentDigestNamesKindAndContentAndFollowsTheContentRecord)
{
    TextSnippet* text = TextSnippet::make(QStringLiteral("same"), context());
    Snippet* plain = Snippet::make({ PasteboardItem::textItem("same") }, context());
    ASSERT_TRUE(text && plain);
    const QByteArray archive = text->data()->rawPasteboardItems().value_or(QByteArray());
    // Both items hold the same bytes, so the different digests checked further down can only come
    // from the kind.
    ASSERT_EQ(plain->data()->rawPasteboardItems(), archive) << "one content, two kinds";
    EXPECT_EQ(text->contentDigest(), Snippet::contentDigest("TextSnippet", archive)) << "named when made";
    save();
    EXPECT_EQ(text->contentDigest(), Snippet::contentDigest("TextSnippet", archive));
    EXPECT_EQ(text->contentDigest().size(), 64);
    EXPECT_NE(plain->contentDigest(), text->contentDigest()) << "the kind is part of the name";

    // The title is not part of the digest, so a rename followed by a save must leave it as it was.
    text->setTitle(QStringLiteral("renamed"));
    save();
    EXPECT_EQ(text->contentDigest(), Snippet::contentDigest("TextSnippet", archive));

    // A content record replaced, as a download does.
    const QByteArray other = *PasteboardItem::archiveList({ PasteboardItem::textItem("other") });
    context().deleteObject(*text->data());
    SnippetData* replacement = SnippetData::create(context());
    // Here the new record is filled before it is attached to the item.
    replacement->setRawPasteboardItems(other);
    text->setData(replacement);
    save();
    EXPECT_EQ(text->contentDigest(), Snippet::contentDigest("TextSnippet", other));

    // ... and replaced before a new item's first save: the name made with
    // the item does not outlive its content.
    TextSnippet* fresh = TextSnippet::make(QStringLiteral("fresh"), context());
    ASSERT_TRUE(fresh);
    SnippetData* swapped = SnippetData::create(context());
    context().deleteObject(*fresh->data());
    // Here the record is attached while still empty and filled afterwards. A digest taken only at
    // the moment of attaching would miss the content, so the value after the save has to reflect
    // what the record holds by then.
    fresh->setData(swapped);
    swapped->setRawPasteboardItems(other);
    save();
    EXPECT_EQ(fresh->contentDigest(), Snippet::contentDigest("TextSnippet", other));
}

// Each way an item can lack what it is stored with from outside data; a new
// item and one already stored are checked alike.
struct InvalidItemRow {
    const char* name;
    // When true the item is saved once before it is spoiled, so the failing save is an update
    // rather than an insertion.
    bool isStored;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // item and its context as arguments.
    void (*spoil)(Snippet& item, Platform::ManagedObjectContext& context);
    // The words that must follow the entity name in the error message.
    const char* rule;
};

const InvalidItemRow kInvalidItemRows[] = {
    { "new_without_checksum", false, [](Snippet& item, auto&) { item.setChecksum(QString()); }, "has no checksum" },
    { "new_without_content_record", false,
        [](Snippet& item, Platform::ManagedObjectContext& context) {
            // The record is deleted as well as detached, so the save meets an item whose data() is
            // null and no orphaned record beside it.
            context.deleteObject(*item.data());
            item.setData(nullptr);
        },
        "has no content record" },
    { "new_with_empty_content", false, [](Snippet& item, auto&) { item.data()->setRawPasteboardItems(QByteArray()); },
        "has no content" },
    { "stored_loses_checksum", true, [](Snippet& item, auto&) { item.setChecksum(QString()); }, "has no checksum" },
    { "stored_loses_content_record", true,
        [](Snippet& item, Platform::ManagedObjectContext& context) {
            context.deleteObject(*item.data());
            item.setData(nullptr);
        },
        "has no content record" },
};

class InvalidItemTest : public ModelTest, public testing::WithParamInterface<InvalidItemRow> { };

TEST_P(InvalidItemTest, FailsTheSaveWithAValidationErrorThatNamesNoContent)
{
    // Switched on before the item is made, so in the stored rows the first save runs under the
    // same checks as the one that must fail.
    context().setValidatesObjects(true);
    TextSnippet* item = TextSnippet::make(QStringLiteral("private words"), context());
    ASSERT_NE(item, nullptr);
    if (GetParam().isStored)
        save();
    GetParam().spoil(*item, context());
    const Platform::Status saved = context().save();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(Platform::hasCode(saved.error(), Platform::ObjectStoreErrorCode::Validation));
    // For the first row this looks for "TextSnippet has no checksum". The kind named is the item's
    // own, not the base Snippet.
    EXPECT_NE(saved.error().message.find(std::string("TextSnippet ") + GetParam().rule), std::string::npos)
        << saved.error().message;
    // The item's text is "private words", so this word in the message would mean that the error
    // repeats what the user copied.
    EXPECT_EQ(saved.error().message.find("private"), std::string::npos);
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, InvalidItemTest, testing::ValuesIn(kInvalidItemRows),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ModelTest, TheBaseChecksumIsTheSameForTheSameContent)
{
    const std::vector<PasteboardItem> items { PasteboardItem::textItem("a"), itemWithoutText() };
    EXPECT_EQ(Snippet::checksum(items), Snippet::checksum(items));
    EXPECT_NE(Snippet::checksum(items), Snippet::checksum({ PasteboardItem::textItem("b") }));
}

TEST_F(ModelTest, TwoItemsInOneContextShareOneDeviceOfFamilyMac)
{
    Snippet* first = Snippet::make({}, context());
    Snippet* second = Snippet::make({ PasteboardItem::textItem("x") }, context());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->device(), nullptr);
    EXPECT_EQ(first->device(), second->device());
    EXPECT_EQ(first->device()->type(), TolvanPlatform::Device::Family::mac);
    save();
    // Made after a save, so the device has to be found again rather than inserted a second time;
    // the count of 1 below would otherwise be 2.
    ASSERT_NE(Snippet::make({ PasteboardItem::textItem("y") }, context()), nullptr);
    save();
    EXPECT_EQ(countOf<TolvanCore::Device>(), 1u);
}

TEST_F(ModelTest, PlainTextItemsSkipItemsWithoutText)
{
    Snippet* item = Snippet::make({ PasteboardItem::textItem("one"), itemWithoutText(), PasteboardItem::textItem("three") },
        context());
    ASSERT_NE(item, nullptr);
    const auto texts = item->plainTextPasteboardItems();
    // The image in the middle is dropped and the order kept, so the third item moves up to index
    // 1.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], PasteboardItem::textItem("one"));
    EXPECT_EQ(texts[1], PasteboardItem::textItem("three"));

    Snippet* none = Snippet::make({ itemWithoutText() }, context());
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->plainTextPasteboardItems().empty());
}

TEST_F(ModelTest, AccentIsThePinboardColourElseTheApplicationColour)
{
    Snippet* item = Snippet::make({}, context());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->accentColor());

    // The icon is solid red but the expected accent is a blue, so in this case the colour does not
    // come from the icon's pixels.
    QImage icon = ModelTesting::solidImage(16, 16, Qt::red);
    Application* application = Application::create("com.figma.Desktop", "Figma", icon, context());
    item->setSourceApplication(application);
    EXPECT_EQ(item->accentColor(), QColor(0x18, 0xA0, 0xFB));

    // A history is a list too, but it has no say in the accent: the application's colour must
    // remain after the item joins it.
    auto* history = context().insertNewObject<PasteboardHistory>(PasteboardHistory::kEntityName);
    item->addToList(*history);
    EXPECT_EQ(item->accentColor(), QColor(0x18, 0xA0, 0xFB));

    auto* board = context().insertNewObject<Pinboard>(Pinboard::kEntityName);
    board->setColor(Pinboard::palette()[3]);
    // The item is now in two lists and still has its application. pinboard() must pick the board
    // out of the lists, and the board's colour wins over the application's.
    item->addToList(*board);
    EXPECT_EQ(item->pinboard(), board);
    EXPECT_EQ(item->accentColor(), Pinboard::palette()[3]);
}

TEST_F(ModelTest, DisplayTitleIsTheTitleWhenThereIsOne)
{
    Snippet* item = Snippet::make({}, context());
    ASSERT_NE(item, nullptr);
    item->setTitle(QStringLiteral("Mine"));
    EXPECT_EQ(item->displayTitle(), "Mine");
}

} // namespace
} // namespace TolvanCore
