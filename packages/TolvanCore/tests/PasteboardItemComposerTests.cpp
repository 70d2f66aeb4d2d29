/*
 * Checks what PasteboardItemComposer puts on the pasteboard for a selection of stored snippets.
 * The fixture builds real snippets from short descriptions, compose turns them into lists of
 * pasteboard items, and the table compares the types in those lists, plus the text where several
 * snippets are joined. A lone snippet keeps its own types and gains two marker types; several
 * snippets with text or a link among them collapse into one item. Composing must leave the stored
 * snippets unchanged.
 */
#include <TolvanCore/PasteboardItemComposer.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/TextSnippet.h>

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace TolvanCore {
namespace {

using ModelTesting::solidImage;

// These strings are built at program start in order of definition, so they have to stay above the
// tables below that copy them.
const QString kPlain = "public.utf8-plain-text";
const QString kRtfType = "public.rtf";
const QString kPng = "public.png";
const QString kSource = "org.nspasteboard.source";
const QString kOwn = "app.tolvan.Tolvan";

const QByteArray kRtf = "{\\rtf1\\ansi {\\b Bold} words}";

enum class Kind { text, richText, image, colour, link };

struct Stored {
    Kind kind;
    // Used for text, colour and link; the richText and image kinds ignore it.
    const char* text { "" };
};

class ComposerTest : public ModelTesting::ModelTest {
protected:
    Snippet* make(const Stored& stored)
    {
        const QString text = QString::fromUtf8(stored.text);
        switch (stored.kind) {
        case Kind::text:
            return TextSnippet::make({ PasteboardItem::textItem(text) }, context());
        case Kind::richText: {
            PasteboardItem rich;
            rich.setData(kRtf, kRtfType);
            // The plain form is stored beside the RTF, so the plain text expected in the table
            // comes from a known string.
            rich.setString("Bold words", kPlain);
            return TextSnippet::make({ rich }, context());
        }
        case Kind::image:
            // The counter alternates the colour, so two images made in one test differ: the first
            // call sees 0 and gives blue, the second sees 1 and gives red. A third would repeat
            // the first.
            return ImageSnippet::make({ ModelTesting::imageItem(solidImage(4, 3, m_nextColour++ % 2 ? Qt::red : Qt::blue)) },
                context());
        case Kind::colour:
            return ColorSnippet::make({ PasteboardItem::textItem(text) }, context());
        case Kind::link:
            return LinkSnippet::make({ PasteboardItem::linkItem(QUrl(text)) }, context());
        }
        // Reached only for a value outside the enum; the switch has no default so that compilers
        // can warn about a kind left out.
        return nullptr;
    }

    std::vector<Snippet*> makeAll(const std::vector<Stored>& stored)
    {
        std::vector<Snippet*> items;
        for (const Stored& one : stored) {
            items.push_back(make(one));
            // Not fatal, since this function returns a value; a null snippet is reported here but
            // still handed on.
            EXPECT_NE(items.back(), nullptr);
        }
        return items;
    }

    Application* application(const char* bundleIdentifier)
    {
        QImage icon = solidImage(8, 8, Qt::gray);
        return Application::create(QString::fromUtf8(bundleIdentifier), "App", icon, context());
    }

    // GoogleTest makes a new fixture for each test, so the count starts from zero every time.
    int m_nextColour { 0 };
};

// Joins the types of all items in one inner list, so the result shows how many lists there are but
// not how many items each holds. Tests that depend on the item count check it separately.
std::vector<QStringList> typesOf(const std::vector<std::vector<PasteboardItem>>& lists)
{
    std::vector<QStringList> types;
    for (const auto& list : lists) {
        QStringList listTypes;
        for (const PasteboardItem& item : list)
            listTypes += item.types();
        types.push_back(listTypes);
    }
    return types;
}

struct ComposeCase {
    const char* name;
    std::vector<Stored> items;
    RestoreOptions options;
    std::vector<QStringList> types;
    // Set only in rows where snippets are joined; without a value the text checks are skipped.
    std::optional<QString> combinedText {};
};

void PrintTo(const ComposeCase& row, std::ostream* out) { *out << row.name; }

class ComposeTest : public ComposerTest, public testing::WithParamInterface<ComposeCase> {};

TEST_P(ComposeTest, ComposesTheOutgoingItems)
{
    const ComposeCase& row = GetParam();
    const auto composed = PasteboardItemComposer(makeAll(row.items)).compose(row.options);
    EXPECT_EQ(typesOf(composed), row.types);
    if (row.combinedText) {
        ASSERT_FALSE(composed.empty());
        // typesOf would show the same types if they were spread over two items, so the count is
        // checked before front is used.
        ASSERT_EQ(composed.front().size(), 1u);
        const PasteboardItem& combined = composed.front().front();
        // The plain text is what programs that take no RTF paste.
        EXPECT_EQ(combined.string(), row.combinedText);
        if (combined.types().contains(kRtfType)) {
            const auto rich = combined.attributedString();
            // RTF that cannot be read becomes nullopt, which never equals the expected text, so
            // the row fails instead of dereferencing nothing.
            EXPECT_EQ(rich ? std::optional(rich->string()) : std::nullopt, row.combinedText);
        }
        // The marker must be present with zero bytes; a missing one would be nullopt and compare
        // unequal.
        EXPECT_EQ(combined.data(kOwn), QByteArray(""));
    }
}

// The order counts, because QStringList compares element by element: stored types come first, then
// the source marker, then the own marker.
const QStringList kMarkedText { kPlain, kSource, kOwn };
const QStringList kMarkedImage { kPng, kSource, kOwn };

// In the joined rows two snippets give three lists: one with the combined item, then two empty
// ones. The combined item starts with the own marker and has no source marker. Texts are joined by
// a line feed, as "first" and "second" give "first\nsecond", but an empty first text adds none,
// and an image beside a text is dropped. Images and colours with no text or link among them stay
// separate.
const ComposeCase kComposeCases[] = {
    { "one_text", { { Kind::text, "alpha" } }, {}, { kMarkedText } },
    { "one_rich_text", { { Kind::richText } }, {}, { { kRtfType, kPlain, kSource, kOwn } } },
    { "one_rich_text_as_plain", { { Kind::richText } }, { RestoreOption::textAsPlainText }, { kMarkedText } },
    { "non_text_option_leaves_texts_rich", { { Kind::richText } }, { RestoreOption::nonTextAsPlainText },
        { { kRtfType, kPlain, kSource, kOwn } } },
    { "image_as_plain_keeps_the_image", { { Kind::image } }, { RestoreOption::nonTextAsPlainText }, { kMarkedImage } },
    { "colour_as_plain", { { Kind::colour, "#a1b2c3" } }, { RestoreOption::nonTextAsPlainText }, { kMarkedText } },
    { "two_texts_become_one_rtf", { { Kind::text, "first" }, { Kind::text, "second" } }, {},
        { { kOwn, kRtfType, kPlain }, {}, {} }, QString("first\nsecond") },
    { "two_texts_in_plain_text_mode", { { Kind::text, "first" }, { Kind::text, "second" } },
        { RestoreOption::textAsPlainText }, { { kOwn, kPlain }, {}, {} }, QString("first\nsecond") },
    { "rich_and_plain_text_joined", { { Kind::richText }, { Kind::text, "more" } }, {}, { { kOwn, kRtfType, kPlain }, {}, {} },
        QString("Bold words\nmore") },
    { "text_and_link", { { Kind::text, "see" }, { Kind::link, "https://example.com/x" } }, {},
        { { kOwn, kRtfType, kPlain }, {}, {} }, QString("see\nhttps://example.com/x") },
    { "image_and_text_keep_only_the_text", { { Kind::image }, { Kind::text, "caption" } }, {},
        { { kOwn, kRtfType, kPlain }, {}, {} }, QString("caption") },
    { "empty_first_text_adds_no_line_feed", { { Kind::text, "" }, { Kind::text, "second" } }, {},
        { { kOwn, kRtfType, kPlain }, {}, {} }, QString("second") },
    { "two_images_each_marked", { { Kind::image }, { Kind::image } }, {}, { kMarkedImage, kMarkedImage } },
    { "image_and_colour_are_not_joined", { { Kind::image }, { Kind::colour, "a1b2c3" } }, {},
        { kMarkedImage, kMarkedText } },
    { "no_items", {}, {}, {} },
};

INSTANTIATE_TEST_SUITE_P(Cases, ComposeTest, testing::ValuesIn(kComposeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ComposerTest, EachItemCarriesItsOwnSourceApplication)
{
    // Images are used because they are not joined: each keeps its own list, and so its own source
    // marker.
    Snippet* fromEditor = make({ Kind::image });
    fromEditor->setSourceApplication(application("org.example.Editor"));
    Snippet* unknownSource = make({ Kind::image });

    const auto composed = PasteboardItemComposer({ fromEditor, unknownSource }).compose({});
    ASSERT_EQ(composed.size(), 2u);
    ASSERT_EQ(composed[0].size(), 1u);
    ASSERT_EQ(composed[1].size(), 1u);
    EXPECT_EQ(composed[0][0].data(kSource), QByteArray("org.example.Editor"));
    // No source application: the marker is there, with zero bytes.
    EXPECT_EQ(composed[1][0].data(kSource), QByteArray(""));
    EXPECT_EQ(composed[0][0].data(kOwn), QByteArray(""));
}

TEST_F(ComposerTest, BannedTypesGoWithTheirBytesAndNothingElseDoes)
{
    PasteboardItem stored;
    stored.setString("words", kPlain);
    // Three names test the match: the banned string itself, a longer name that contains it, and
    // one that shares only its beginning. The first two go and the third stays, so the test is for
    // containment and not for equality or a common prefix.
    stored.setData("a", "com.microsoft.ole.source");
    stored.setData("b", "x-com.microsoft.ole.source-data");
    stored.setData("c", "com.microsoft.other");
    Snippet* item = TextSnippet::make({ stored }, context());
    ASSERT_NE(item, nullptr);

    const auto composed = PasteboardItemComposer({ item }).compose({});
    ASSERT_EQ(composed.size(), 1u);
    ASSERT_EQ(composed[0].size(), 1u);
    const PasteboardItem& out = composed[0][0];
    EXPECT_EQ(out.types(), (QStringList { kPlain, "com.microsoft.other", kSource, kOwn }));
    EXPECT_FALSE(out.data("com.microsoft.ole.source"));
    EXPECT_FALSE(out.data("x-com.microsoft.ole.source-data"));
    EXPECT_EQ(out.data("com.microsoft.other"), QByteArray("c"));
    // One entry is enough to remove both types above.
    EXPECT_EQ(PasteboardItemComposer({ item }).bannedTypes(), QStringList { "com.microsoft.ole.source" });
}

TEST_F(ComposerTest, ComposingChangesNoStoredItem)
{
    // Two texts, so that compose takes the joining path, where new content is built from the
    // stored items.
    Snippet* first = make({ Kind::text, "one" });
    Snippet* second = make({ Kind::text, "two" });
    // Saved first, so that any pending change found at the end can come only from composing.
    save();
    // A copy taken by value, to compare with what the snippet returns afterwards. Only the first
    // snippet is compared this way; hasChanges covers the context that holds both.
    const std::vector<PasteboardItem> before = first->pasteboardItems();

    (void)PasteboardItemComposer({ first, second }).compose({});
    EXPECT_EQ(first->pasteboardItems(), before);
    EXPECT_FALSE(context().hasChanges());
}

} // namespace
} // namespace TolvanCore
