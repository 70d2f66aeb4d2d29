#include <TolvanCore/PasteboardWriter.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/PasteboardItemComposer.h>
#include <TolvanCore/PasteboardType.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/TextSnippet.h>

#include "ModelTestSupport.h"

#include "InMemoryPasteboard.h"

#include <gtest/gtest.h>

#include <functional>

namespace TolvanCore {
namespace {

using ModelTesting::solidImage;

const QString kPlain = "public.utf8-plain-text";
const QString kRtfType = "public.rtf";

class PasteboardWriterTest : public ModelTesting::ModelTest {
protected:
    TextSnippet* text(const QString& words)
    {
        TextSnippet* item = TextSnippet::make({ PasteboardItem::textItem(words) }, context());
        EXPECT_NE(item, nullptr);
        return item;
    }
};

TEST_F(PasteboardWriterTest, OffersEveryTypeInOrderThenTheItemIdentifier)
{
    TextSnippet* item = text("one");
    save();
    PasteboardWriter writer(*item, { PasteboardItem::textItem("one"), PasteboardItem::textItem("two") });

    EXPECT_EQ(writer.writableTypes(), (QStringList { kPlain, kPlain, PasteboardType::itemID() }));
    EXPECT_EQ(writer.pasteboardPropertyList(kPlain), QByteArray("one"));
    EXPECT_FALSE(writer.pasteboardPropertyList("public.png"));
    const QByteArray uri = item->objectID().uriRepresentation().toString(QUrl::FullyEncoded).toUtf8();
    EXPECT_TRUE(uri.startsWith("x-tolvan://")) << uri.toStdString();
    EXPECT_EQ(writer.pasteboardPropertyList(PasteboardType::itemID()), uri);
}

TEST_F(PasteboardWriterTest, TheItemIdentifierIsNeverTakenFromAnItem)
{
    TextSnippet* item = text("one");
    save();
    PasteboardItem forged = PasteboardItem::textItem("one");
    forged.setData("x-tolvan://forged/TextSnippet/p99", PasteboardType::itemID());
    PasteboardWriter writer(*item, { forged });
    EXPECT_EQ(writer.pasteboardPropertyList(PasteboardType::itemID()),
        item->objectID().uriRepresentation().toString(QUrl::FullyEncoded).toUtf8());
}

TEST_F(PasteboardWriterTest, DraggingATextWithAnImageGivesTheCombinedItemToTheFirstWriterOnly)
{
    Snippet* words = text("caption");
    Snippet* picture = ImageSnippet::make({ ModelTesting::imageItem(solidImage(4, 4, Qt::red)) }, context());
    ASSERT_NE(picture, nullptr);
    save();
    const std::vector<Snippet*> dragged { words, picture };
    const auto composed = PasteboardItemComposer(dragged).compose({});
    ASSERT_GE(composed.size(), dragged.size());

    PasteboardWriter first(*dragged[0], composed[0]);
    PasteboardWriter second(*dragged[1], composed[1]);
    EXPECT_EQ(first.writableTypes(), (QStringList { PasteboardType::application(), kRtfType, kPlain, PasteboardType::itemID() }));
    EXPECT_EQ(second.writableTypes(), QStringList { PasteboardType::itemID() });
}

TEST_F(PasteboardWriterTest, WritesTheComposedContentInOneChange)
{
    TextSnippet* item = text("alpha");
    QImage icon = solidImage(8, 8, Qt::gray);
    item->setSourceApplication(Application::create("org.example.Editor", "Editor", icon, context()));
    Platform::InMemoryPasteboard pasteboard;

    auto written = PasteboardWriter::write(PasteboardItemComposer({ item }).compose({}), pasteboard);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, pasteboard.changeCount());
    EXPECT_EQ(pasteboard.writeCount(), 1);
    const std::vector<Platform::SystemPasteboardItem> expected { {
        { kPlain, "alpha" },
        { PasteboardType::source(), "org.example.Editor" },
        { PasteboardType::application(), "" },
    } };
    EXPECT_EQ(pasteboard.lastWrittenItems(), expected);
}

// Stored items whose content reads as empty: writing them would only wipe
// what the user has on the clipboard.
struct EmptyCase {
    const char* name;
    std::function<std::vector<Snippet*>(Platform::ManagedObjectContext&)> items;
};

void PrintTo(const EmptyCase& row, std::ostream* out) { *out << row.name; }

class EmptyContentTest : public PasteboardWriterTest, public testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyContentTest, FailsAndLeavesTheClipboardAsItWas)
{
    const std::vector<Snippet*> items = GetParam().items(context());
    for (const Snippet* item : items)
        ASSERT_NE(item, nullptr);
    Platform::InMemoryPasteboard pasteboard;
    pasteboard.setItems({ { { kPlain, "what the user copied" } } });
    const std::int64_t before = pasteboard.changeCount();
    const std::vector<Platform::SystemPasteboardItem> held = pasteboard.items();

    auto written = PasteboardWriter::write(PasteboardItemComposer(items).compose({}), pasteboard);
    ASSERT_FALSE(written);
    EXPECT_TRUE(hasCode(written.error(), PasteboardWriter::kEmptyContentErrorCode)) << written.error().description();
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteboard.writeCount(), 0);
    EXPECT_EQ(pasteboard.clearCount(), 0);
    EXPECT_EQ(pasteboard.items(), held);
}

Snippet* unreadable(Platform::ManagedObjectContext& context)
{
    TextSnippet* item = TextSnippet::make({ PasteboardItem::textItem("lost") }, context);
    item->data()->setRawPasteboardItems(QByteArray("not an archive"));
    return item;
}

const EmptyCase kEmptyCases[] = {
    { "no_items", [](Platform::ManagedObjectContext&) { return std::vector<Snippet*> {}; } },
    { "unreadable_content", [](Platform::ManagedObjectContext& context) { return std::vector { unreadable(context) }; } },
    { "two_unreadable_texts", [](Platform::ManagedObjectContext& context) {
         return std::vector { unreadable(context), unreadable(context) };
     } },
    { "only_banned_types", [](Platform::ManagedObjectContext& context) {
         PasteboardItem stored = PasteboardItem::textItem("words");
         // Stored as a plain item: its only content is a banned type.
         stored.removeType(kPlain);
         stored.setData("ole", "com.microsoft.ole.source");
         return std::vector { Snippet::make({ stored }, context) };
     } },
    { "empty_text", [](Platform::ManagedObjectContext& context) {
         return std::vector<Snippet*> { TextSnippet::make({ PasteboardItem::textItem("") }, context) };
     } },
};

INSTANTIATE_TEST_SUITE_P(Cases, EmptyContentTest, testing::ValuesIn(kEmptyCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanCore
