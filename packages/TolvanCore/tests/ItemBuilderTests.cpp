/*
 * Tests the way from copied pasteboard content to a stored item: the choice of its class, the
 * checksum that finds an item already there, the insertion into the context and, for links, an
 * optional metadata fetch. The fake provider records requested addresses and answers when a test
 * calls complete(). The answer is applied later on the main queue, so tests run that queue before
 * they look at the item. Where nothing is built, some tests read the captured log for the reason.
 */
#include <TolvanCore/ItemBuilderImpl.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PreparedCapture.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include "ModelTestSupport.h"

#include <Platform/EntityDescription.h>
#include <Platform/LinkMetadataError.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/PersistentContainer.h>

#include "CapturingLogSink.h"
#include "FakeLinkMetadataProvider.h"
#include "MainLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace TolvanCore {
namespace {

using ModelTesting::imageItem;
using ModelTesting::solidImage;

// Gives an empty string for null, so a missing item fails a comparison instead of crashing it.
QString entityOf(const Snippet* item) { return item ? QString::fromStdString(item->entity().name()) : QString(); }

// Puts all given types on one pasteboard item, as different forms of the same copy. Spreading them
// over several items would test something else, because the checksum of a picture looks only at
// the first item.
PasteboardItem itemOf(std::initializer_list<std::pair<const char*, QByteArray>> entries)
{
    PasteboardItem item;
    for (const auto& [type, bytes] : entries)
        item.setData(bytes, QString::fromUtf8(type));
    return item;
}

// Its readable text is "Bold words", the same as the plain text placed beside it in the rows
// below.
const QByteArray kRtf = "{\\rtf1\\ansi {\\b Bold} words}";

// A fresh in-memory store of the real model, shared the way the container
// shares the view context, and a builder over it with a fake link provider.
class ItemBuilderTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto opened = Platform::PersistentContainer::openInMemory(makeTolvanModel());
        ASSERT_TRUE(opened) << opened.error().message;
        m_container = std::shared_ptr<Platform::PersistentContainer>(std::move(*opened));
        // This shared pointer points at the view context but shares ownership of the container, so
        // whoever holds the context also keeps the container alive.
        m_context = std::shared_ptr<Platform::ManagedObjectContext>(m_container, &m_container->viewContext());
        m_builder = std::make_unique<ItemBuilderImpl>(m_context, m_configuration, m_provider);
    }

    void TearDown() override
    {
        // The builder goes first, which ends its fetches. Work already queued then runs while the
        // context still exists, instead of running during a later test.
        m_builder.reset();
        Platform::drainMainQueue();
    }

    Platform::ManagedObjectContext& context() { return *m_context; }

    // Counts items of the derived kinds too, and includes those not saved yet; several tests count
    // without having saved.
    std::size_t itemCount()
    {
        auto count = context().count(Platform::FetchRequest(Snippet::kEntityName));
        EXPECT_TRUE(count);
        return count ? *count : 0;
    }

    // A failed ASSERT_ here leaves only this helper. The calling test goes on, with the failure
    // recorded.
    void save()
    {
        auto status = context().save();
        ASSERT_TRUE(status) << status.error().message;
    }

    // Link previews start switched off, so a test makes no request unless it asks for one. The
    // builder shares this object, and a test can flip the switch after the builder has been made.
    std::shared_ptr<ItemConfigurationImpl> m_configuration = std::make_shared<ItemConfigurationImpl>(false);
    std::shared_ptr<Platform::FakeLinkMetadataProvider> m_provider = std::make_shared<Platform::FakeLinkMetadataProvider>();
    std::shared_ptr<Platform::PersistentContainer> m_container;
    std::shared_ptr<Platform::ManagedObjectContext> m_context;
    // Declared after the container and the context, so it is destroyed before them even without
    // the reset in TearDown().
    std::unique_ptr<ItemBuilderImpl> m_builder;
};

// The content is a function because file rows need a folder that exists only while the test runs.
// Rows without files ignore the argument.
struct KindCase {
    const char* name;
    std::function<std::vector<PasteboardItem>(const QString& folder)> content;
    const char* entity;
};

void PrintTo(const KindCase& row, std::ostream* out) { *out << row.name; }

class ItemBuilderKindTest : public ItemBuilderTest, public testing::WithParamInterface<KindCase> {};

TEST_P(ItemBuilderKindTest, MakesTheKindOfTheFirstCandidatePresent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Snippet* item = m_builder->buildItem(GetParam().content(folder.path()));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(entityOf(item), QString::fromUtf8(GetParam().entity));
    // A new item has neither timestamp nor title; setting them is left to the caller.
    EXPECT_FALSE(item->timestamp());
    EXPECT_FALSE(item->title());
    EXPECT_EQ(itemCount(), 1u);
}

// Gives one plain text item. The rows below take such text as a colour only if all of it is six
// hex digits with at most one hash in front, in either case. So "facade" is a colour, while
// "a1b2c3d" with seven digits is text. A trailing line feed also makes it text, which a pattern
// ending in "$" would miss, since that can match before a final line feed.
std::vector<PasteboardItem> textContent(const char* text) { return { PasteboardItem::textItem(QString::fromUtf8(text)) }; }

// Where several types are present, the rows fix which one decides. The preferences form no simple
// ranking: rich text wins over a picture, a picture wins over a URL, and a URL wins over rich
// text. A new rule therefore has to be checked against each combination, not just placed in a
// list. Content that fits no kind is still stored, as a plain Snippet.
const KindCase kKinds[] = {
    { "plain_text", [](const QString&) { return textContent("Meeting at noon"); }, "TextSnippet" },
    { "rich_text", [](const QString&) {
         return std::vector { itemOf({ { "public.rtf", kRtf }, { "public.utf8-plain-text", "Bold words" } }) };
     }, "TextSnippet" },
    { "rich_text_alone", [](const QString&) { return std::vector { itemOf({ { "public.rtf", kRtf } }) }; }, "TextSnippet" },
    { "rich_text_with_picture_stays_text", [](const QString&) {
         return std::vector { itemOf({ { "public.rtf", kRtf }, { "public.png", ModelTesting::pngOf(solidImage(4, 4, Qt::red)) },
             { "public.utf8-plain-text", "Bold words" } }) };
     }, "TextSnippet" },
    { "rich_text_carrying_url_is_link", [](const QString&) {
         // A browser can offer a copied address as styled text as well. The URL type decides, so
         // the copy is not stored as rich text.
         return std::vector { itemOf({ { "public.rtf", kRtf }, { "public.url", "https://example.com/a" },
             { "public.utf8-plain-text", "https://example.com/a" } }) };
     }, "LinkSnippet" },
    { "colour_with_hash", [](const QString&) { return textContent("#a1b2c3"); }, "ColorSnippet" },
    { "colour_without_hash", [](const QString&) { return textContent("a1b2c3"); }, "ColorSnippet" },
    { "colour_upper_case", [](const QString&) { return textContent("#A1B2C3"); }, "ColorSnippet" },
    { "colour_digits_only", [](const QString&) { return textContent("123456"); }, "ColorSnippet" },
    { "hex_letters_word_is_colour", [](const QString&) { return textContent("facade"); }, "ColorSnippet" },
    { "colour_then_line_feed_is_text", [](const QString&) { return textContent("#A1B2C3\n"); }, "TextSnippet" },
    { "colour_then_blank_is_text", [](const QString&) { return textContent("#A1B2C3 "); }, "TextSnippet" },
    { "seven_digits_is_text", [](const QString&) { return textContent("a1b2c3d"); }, "TextSnippet" },
    { "double_hash_is_text", [](const QString&) { return textContent("##A1B2C3"); }, "TextSnippet" },
    { "link_with_url_type", [](const QString&) {
         return std::vector { PasteboardItem::linkItem(QUrl("https://example.com/docs"), QString("Docs")) };
     }, "LinkSnippet" },
    { "address_as_plain_text_is_link", [](const QString&) { return textContent("https://example.com/page"); }, "LinkSnippet" },
    { "address_without_scheme_is_text", [](const QString&) { return textContent("www.example.com"); }, "TextSnippet" },
    { "files_with_names_as_text", [](const QString& folder) {
         // The file's name is also offered as text, and must not turn the copied file into a text
         // item.
         PasteboardItem file = ModelTesting::fileItem(folder + "/notes.txt");
         file.setString("notes.txt", "public.utf8-plain-text");
         return std::vector { file };
     }, "FileSnippet" },
    { "png_image", [](const QString&) { return std::vector { imageItem(solidImage(6, 4, Qt::blue)) }; }, "ImageSnippet" },
    { "picture_with_its_url_is_image", [](const QString&) {
         PasteboardItem picture = imageItem(solidImage(6, 4, Qt::green));
         picture.setString("https://example.com/p.png", "public.url");
         return std::vector { picture };
     }, "ImageSnippet" },
    { "garbage_png_beside_text_keeps_the_text", [](const QString&) {
         // Bytes that do not decode are no picture, so the caption beside them decides the kind.
         return std::vector { itemOf({ { "public.png", "not a picture at all" }, { "public.utf8-plain-text", "caption" } }) };
     }, "TextSnippet" },
    { "empty_png_beside_html_keeps_the_rest", [](const QString&) {
         // Empty data does not count as a picture either, which leaves the readable "x" in the
         // markup.
         return std::vector { itemOf({ { "public.png", "" }, { "public.html", "<p>x</p>" } }) };
     }, "TextSnippet" },
    { "html_alone_is_text", [](const QString&) {
         return std::vector { itemOf({ { "public.html", "<b>Bold</b> words" } }) };
     }, "TextSnippet" },
    { "page_picture_with_its_html_is_image", [](const QString&) {
         return std::vector { itemOf({ { "public.html", "<img src='https://example.com/p.png'>" },
             { "public.png", ModelTesting::pngOf(solidImage(4, 4, Qt::red)) } }) };
     }, "ImageSnippet" },
    { "page_link_with_its_html_is_link", [](const QString&) {
         return std::vector { itemOf({ { "public.html", "<a href='https://example.com/'>Example</a>" },
             { "public.url", "https://example.com/" }, { "public.utf8-plain-text", "https://example.com/" } }) };
     }, "LinkSnippet" },
    { "html_without_text_is_unknown", [](const QString&) {
         // The markup holds an image tag and no words. HTML makes a text item only if readable
         // text remains, so this falls through to the plain kind.
         return std::vector { itemOf({ { "public.html", "<img src='https://example.com/p.png'>" } }) };
     }, "Snippet" },
    { "empty_text_beside_private_bytes_is_unknown", [](const QString&) {
         // An empty string is treated as no text at all, leaving just the private type.
         return std::vector { itemOf({ { "public.utf8-plain-text", "" }, { "com.example.private", "opaque" } }) };
     }, "Snippet" },
    { "private_types_only_is_unknown", [](const QString&) {
         return std::vector { itemOf({ { "com.example.private", "opaque" } }) };
     }, "Snippet" },
};

INSTANTIATE_TEST_SUITE_P(Cases, ItemBuilderKindTest, testing::ValuesIn(kKinds),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ItemBuilderTest, TheKindLooksAtEveryItemButTheChecksumAtTheFirst)
{
    // The second item's picture makes the content an image; the first item
    // has no picture to hash, so nothing is stored.
    Platform::CapturingLogSink sink;
    Snippet* item = m_builder->buildItem({ PasteboardItem::textItem("caption"), imageItem(solidImage(4, 4, Qt::red)) });
    EXPECT_EQ(item, nullptr);
    EXPECT_THAT(sink.messages(), testing::Contains(testing::AllOf(
        testing::HasSubstr("Unexpected pasteboard content checksum"), testing::HasSubstr("no image data"))));
    // The failure must not leave an inserted object behind, since the next save would store it.
    EXPECT_TRUE(context().insertedObjects().empty());
}

// A dropped copy says why at warning level (the system log's error type),
// naming what is missing and nothing of the content.
TEST_F(ItemBuilderTest, RichTextAloneWhoseTextCannotBeReadIsDroppedWithItsReason)
{
    Platform::CapturingLogSink sink;
    EXPECT_EQ(m_builder->buildItem({ itemOf({ { "public.rtf", "secret words, not a document" } }) }), nullptr);
    EXPECT_TRUE(context().insertedObjects().empty());
    const auto entries = sink.entries();
    // The entry is searched for by a fixed part of its message, because other entries may have
    // been captured too.
    const auto dropped = std::find_if(entries.begin(), entries.end(), [](const Platform::LogEntry& entry) {
        return entry.message.find("Unexpected pasteboard content checksum") != std::string::npos;
    });
    ASSERT_NE(dropped, entries.end());
    EXPECT_EQ(dropped->type, Platform::LogType::Error);
    EXPECT_THAT(dropped->message, testing::HasSubstr("nor rich text whose text can be read"));
    EXPECT_THAT(dropped->message, testing::Not(testing::HasSubstr("secret")));
}

// Only the image the decoder refused is left out; a lone refused image
// still builds nothing.
TEST_F(ItemBuilderTest, AnUndecodableImageLeavesOutOnlyItself)
{
    // The bytes begin with a genuine PNG signature, so a look at the signature alone would accept
    // them. Only decoding shows that there is no picture.
    Snippet* item = m_builder->buildItem(
        { itemOf({ { "public.png", "\x89PNG\r\n\x1a\ngarbage" }, { "public.utf8-plain-text", "caption" } }) });
    ASSERT_NE(item, nullptr);
    const std::vector<PasteboardItem> kept = item->pasteboardItems();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].types(), QStringList({ "public.utf8-plain-text" }));

    // With no other type to keep, leaving out the refused image leaves nothing to store.
    EXPECT_EQ(m_builder->buildItem({ itemOf({ { "public.png", "garbage only" } }) }), nullptr);
}

// A copied page's markup names files and addresses; making its item reads
// none of them: a local style sheet that would make the words bold is not
// applied.
TEST_F(ItemBuilderTest, HtmlCopyLoadsNothingItNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The sheet really exists and can be read. With a missing file the test would pass even if the
    // builder did try to load it.
    QFile sheet(folder.filePath("bold.css"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("span { font-weight: bold; color: red; }");
    sheet.close();
    const QByteArray html = "<html><head><link rel='stylesheet' href='" + QUrl::fromLocalFile(sheet.fileName()).toEncoded()
        + "'></head><body><span>words</span><img src='" + QUrl::fromLocalFile(folder.filePath("p.png")).toEncoded()
        + "'></body></html>";
    auto* item = dynamic_cast<TextSnippet*>(m_builder->buildItem({ itemOf({ { "public.html", html } }) }));
    ASSERT_NE(item, nullptr);
    // The expected value is made from bare text, so bold or red taken from the sheet would make it
    // differ. The image must not leave a placeholder character behind either.
    EXPECT_EQ(item->preview(), Platform::AttributedString("words"));
}

TEST_F(ItemBuilderTest, EmptyContentBuildsNothing)
{
    EXPECT_EQ(m_builder->buildItem({}), nullptr);
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(ItemBuilderTest, TheSameContentGivesBackTheStoredItemUnchanged)
{
    Snippet* first = m_builder->buildItem(textContent("Same words"));
    ASSERT_NE(first, nullptr);
    // Title and timestamp are set by hand and saved, so a second build that overwrote them would
    // show as a changed value or as a pending change.
    first->setTitle(QString("Kept title"));
    const Platform::Timestamp stamped { std::chrono::microseconds(1'000'000) };
    first->setTimestamp(stamped);
    save();

    Snippet* again = m_builder->buildItem(textContent("Same words"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->title(), QString("Kept title"));
    EXPECT_EQ(again->timestamp(), stamped);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(itemCount(), 1u);
}

TEST_F(ItemBuilderTest, AnUnsavedItemIsFoundToo)
{
    Snippet* first = m_builder->buildItem(textContent("#a1b2c3"));
    ASSERT_NE(first, nullptr);
    // Nothing is saved between the two builds. The look-up must therefore see items that exist
    // only in the context, or two quick copies of the same content would be stored twice.
    EXPECT_EQ(m_builder->buildItem(textContent("#a1b2c3")), first);
    EXPECT_EQ(itemCount(), 1u);
}

// A store whose Snippet entity has no checksum: the look-up fails, as a
// damaged store would, and the builder must not make a duplicate.
TEST(ItemBuilderStoreErrorTest, AFailedLookUpCreatesNothing)
{
    auto model = std::make_shared<Platform::ManagedObjectModel>(1);
    model->addEntity("Snippet").setClass<Snippet>().addAttribute({ .name = "title" });
    ASSERT_TRUE(model->finalize());
    auto opened = Platform::PersistentContainer::openInMemory(model);
    ASSERT_TRUE(opened);
    std::shared_ptr<Platform::PersistentContainer> container(std::move(*opened));
    std::shared_ptr<Platform::ManagedObjectContext> context(container, &container->viewContext());
    ItemBuilderImpl builder(context, std::make_shared<ItemConfigurationImpl>(true),
        std::make_shared<Platform::FakeLinkMetadataProvider>());

    Platform::CapturingLogSink sink;
    EXPECT_EQ(builder.buildItem(textContent("words")), nullptr);
    EXPECT_TRUE(context->insertedObjects().empty());
    EXPECT_THAT(sink.messages(), testing::Contains(testing::StartsWith("Error looking up an item by checksum")));
}

TEST_F(ItemBuilderTest, WithPreviewsOffNoLinkIsFetched)
{
    // The link item is built from the address alone; the switch decides only whether metadata is
    // requested for it.
    Snippet* item = m_builder->buildItem(textContent("https://example.com/off"));
    ASSERT_NE(dynamic_cast<LinkSnippet*>(item), nullptr);
    EXPECT_TRUE(m_provider->requestedUrls().isEmpty());
    EXPECT_EQ(m_builder->pendingLinkFetchCount(), 0u);
}

TEST_F(ItemBuilderTest, WithPreviewsOnOnlyLinksAreFetched)
{
    // The builder already exists at this point, so it has to read the switch at each build and not
    // once in its constructor.
    m_configuration->setLinkPreviewsEnabled(true);
    ASSERT_NE(m_builder->buildItem(textContent("plain words")), nullptr);
    ASSERT_NE(m_builder->buildItem({ imageItem(solidImage(3, 3, Qt::red)) }), nullptr);
    EXPECT_TRUE(m_provider->requestedUrls().isEmpty());

    ASSERT_NE(m_builder->buildItem(textContent("https://example.com/on")), nullptr);
    EXPECT_EQ(m_provider->requestedUrls(), QList<QUrl> { QUrl("https://example.com/on") });
}

TEST_F(ItemBuilderTest, FetchedMetadataIsWrittenToTheItemAndSaved)
{
    m_configuration->setLinkPreviewsEnabled(true);
    // The copied name gives the item a value of its own first, which makes the later replacement
    // by the page title visible.
    auto* link = dynamic_cast<LinkSnippet*>(
        m_builder->buildItem({ PasteboardItem::linkItem(QUrl("https://example.com/a"), QString("Copied name")) }));
    ASSERT_NE(link, nullptr);
    // Saved here so that the hasChanges() check at the end shows whether the builder saved the
    // fetched values by itself.
    save();

    Platform::LinkMetadata metadata { .url = QUrl("https://example.com/a"), .title = QString("Page title"),
        .icon = solidImage(16, 16, Qt::red), .image = solidImage(40, 20, Qt::blue) };
    ASSERT_TRUE(m_provider->complete(QUrl("https://example.com/a"), metadata));
    // Applied on the item's context later, never inside the answer.
    EXPECT_EQ(link->urlName(), QString("Copied name"));
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return link->urlName() == QString("Page title"); }));
    // The loop above stops as soon as the title is there. Draining lets the rest of the queued
    // work finish before the icon, the image and the save are checked.
    Platform::drainMainQueue();

    ASSERT_TRUE(link->icon());
    EXPECT_EQ(link->icon()->size(), QSize(16, 16));
    ASSERT_TRUE(link->image());
    EXPECT_EQ(link->image()->size(), QSize(40, 20));
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(m_builder->pendingLinkFetchCount(), 0u);
}

TEST_F(ItemBuilderTest, ARepeatedCopyFetchesAgainAndMissingValuesClearStoredOnes)
{
    m_configuration->setLinkPreviewsEnabled(true);
    const QUrl url("https://example.com/again");
    Snippet* first = m_builder->buildItem({ PasteboardItem::linkItem(url) });
    auto* link = dynamic_cast<LinkSnippet*>(first);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(m_provider->complete(url, Platform::LinkMetadata { .url = url, .title = QString("Title"),
        .icon = solidImage(8, 8, Qt::red), .image = std::nullopt }));
    Platform::drainMainQueue();
    ASSERT_TRUE(link->icon());

    // The stored item comes back, yet its address is requested a second time: finding an existing
    // link does not skip the fetch.
    EXPECT_EQ(m_builder->buildItem({ PasteboardItem::linkItem(url) }), first);
    EXPECT_EQ(m_provider->requestedUrls().size(), 2);
    // This answer succeeds but carries no values, so it replaces the stored title and icon with
    // nothing. A fetch that fails is treated differently and leaves stored values as they are.
    ASSERT_TRUE(m_provider->complete(url, Platform::LinkMetadata { .url = url, .title = std::nullopt, .icon = std::nullopt, .image = std::nullopt }));
    Platform::drainMainQueue();
    EXPECT_FALSE(link->icon());
    EXPECT_FALSE(link->urlName());
    // The test itself never saves, so a context without changes means the builder saved the new
    // link together with its metadata.
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(ItemBuilderTest, AFailedFetchLeavesTheItemAsBuilt)
{
    m_configuration->setLinkPreviewsEnabled(true);
    const QUrl url("https://example.com/fails");
    auto* link = dynamic_cast<LinkSnippet*>(m_builder->buildItem({ PasteboardItem::linkItem(url, QString("Name")) }));
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(m_provider->complete(url, Platform::linkMetadataError(Platform::LinkMetadataErrorCode::HttpStatus, "status")));
    Platform::drainMainQueue();
    EXPECT_EQ(link->urlName(), QString("Name"));
    // A failed fetch must also leave the pending list, or the count would grow with each address
    // that cannot be reached.
    EXPECT_EQ(m_builder->pendingLinkFetchCount(), 0u);
    EXPECT_TRUE(context().hasChanges()); // nothing saved on its behalf
}

TEST_F(ItemBuilderTest, AnItemDeletedBeforeTheAnswerIsLeftAlone)
{
    m_configuration->setLinkPreviewsEnabled(true);
    const QUrl url("https://example.com/deleted");
    Snippet* item = m_builder->buildItem({ PasteboardItem::linkItem(url) });
    ASSERT_NE(item, nullptr);
    // The first save puts the item into the store and the second completes its deletion, so the
    // answer meets an item that is gone, not one still waiting to be deleted.
    save();
    context().deleteObject(*item);
    save();

    // The request outlives its item: it can still be answered after the deletion. The builder has
    // to find out on arrival that the item is gone, and must neither bring it back nor leave a
    // change to save.
    ASSERT_TRUE(m_provider->complete(url, Platform::LinkMetadata { .url = url, .title = QString("Late"), .icon = std::nullopt, .image = std::nullopt }));
    Platform::drainMainQueue();
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(itemCount(), 0u);
}

TEST_F(ItemBuilderTest, DestroyingTheBuilderEndsItsFetches)
{
    m_configuration->setLinkPreviewsEnabled(true);
    ASSERT_NE(m_builder->buildItem(textContent("https://example.com/pending")), nullptr);
    EXPECT_EQ(m_provider->pendingCount(), 1);
    // Destroying the builder cancels the open request, taking the count from 1 to 0, so no answer
    // can reach an object that no longer exists.
    m_builder.reset();
    EXPECT_EQ(m_provider->pendingCount(), 0);
}

TEST(ItemBuilderRegistrationTest, BuildsOnTheViewContextWithTheSharedSwitch)
{
    auto opened = Platform::PersistentContainer::openInMemory(makeTolvanModel());
    ASSERT_TRUE(opened) << opened.error().message;
    std::shared_ptr<Platform::PersistentContainer> container(std::move(*opened));
    std::shared_ptr<Platform::ManagedObjectContext> context(container, &container->viewContext());
    TolvanDI::DI::withMocks([&] {
        // Only the context is replaced. The configuration and the builder come from their own
        // registrations, which are what this test is about.
        TolvanDI::DI::mock(managedObjectContext, [context] { return context; });
        const std::shared_ptr<ItemConfiguration> configuration = TolvanDI::DI::resolve(itemConfiguration);
        // The registered configuration starts with previews on, unlike the one the fixture makes.
        EXPECT_TRUE(configuration->isLinkPreviewsEnabled());
        // Each resolution has to give the same configuration; with separate copies, a switch
        // changed in one place would not reach the builder. The builder is shared in the same way.
        EXPECT_EQ(configuration, TolvanDI::DI::resolve(itemConfiguration));
        EXPECT_EQ(TolvanDI::DI::resolve(itemBuilder), TolvanDI::DI::resolve(itemBuilder));

        Snippet* item = TolvanDI::DI::resolve(itemBuilder)->buildItem(textContent("registered"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->managedObjectContext(), context.get());
    });
    // Runs whatever is still queued while the container and the context are alive.
    Platform::drainMainQueue();
}

TEST_F(ItemBuilderTest, TextAndLinkItemsAreMadeWithoutAFetch)
{
    // Previews are on, so the empty request list at the end shows that these two calls skip the
    // fetch themselves, unlike buildItem() with the same kind of address.
    m_configuration->setLinkPreviewsEnabled(true);
    TextSnippet* text = m_builder->buildTextItem("typed text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->pasteboardItems(), textContent("typed text"));
    EXPECT_FALSE(text->timestamp());

    LinkSnippet* link = m_builder->buildLinkItem(QUrl("https://example.com/typed"), QString("Typed"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->url(), QUrl("https://example.com/typed"));
    EXPECT_EQ(link->urlName(), QString("Typed"));
    EXPECT_TRUE(m_provider->requestedUrls().isEmpty());
}

using ItemBuilderDeathTest = ItemBuilderTest;

// Items are made on the view context, the main thread's, in every build:
// building from another thread stops the process naming the function.
TEST_F(ItemBuilderDeathTest, BuildingOffTheMainThreadStopsTheProcess)
{
    // The threadsafe style starts the test program anew for the child process instead of merely
    // forking it, which suits a statement that creates a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Empty content is enough here. On the main thread it just returns null, so the thread check
    // has to come before the check for emptiness, or the process would not stop.
    EXPECT_DEATH(std::thread([&] { (void)m_builder->buildItem({}); }).join(),
        "ItemBuilderImpl::buildItem.* must be called on the main thread");
    // prepare() runs on the same other thread and must get through, because the expected message
    // names the function called after it.
    EXPECT_DEATH(std::thread([&] { (void)m_builder->buildPreparedItem(PreparedCapture::prepare({})); }).join(),
        "ItemBuilderImpl::buildPreparedItem.* must be called on the main thread");
}

} // namespace
} // namespace TolvanCore
