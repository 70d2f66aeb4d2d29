/*
 * Pins down how a stored object becomes searchable attributes and how its identifier is spelled.
 * Each test inserts an object into the fixture's context, sets a few fields and compares the
 * attributes derived from it; file items run through a table of title and path pairs. Attributes
 * are read afresh after each change, since a set already returned is a plain value. The identifier
 * test also has to save first, because an unsaved object yields no searchable item.
 */
#include "Search/Searchable.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/TextSnippet.h>

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using Platform::SearchableAttributes;

class SearchableAttributesTest : public ModelTesting::ModelTest {
protected:
    // Inserts a bare object by its entity name, without going through a factory such as make or
    // create, so a test sets just the fields it is about.
    template<typename T>
    T* insert()
    {
        return context().insertNewObject<T>(T::kEntityName);
    }

    static SearchableAttributes attributesOf(const Platform::ManagedObject& object)
    {
        auto attributes = searchableAttributeSet(object);
        EXPECT_TRUE(attributes) << "not searchable";
        // An object without attributes fails the test above, but the caller still gets an empty
        // set, so its comparisons run on instead of reading an empty optional.
        return attributes.value_or(SearchableAttributes {});
    }
};

TEST_F(SearchableAttributesTest, TextWithoutTitleIsTitledByItsPreviewWordsAndDescribedByItsContent)
{
    // The two spaces matter: the title comes from the preview with runs of white space made one,
    // while the description keeps the content as it was typed.
    TextSnippet* item = TextSnippet::make(QStringLiteral("first  item"), context());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(attributesOf(*item).title, QStringLiteral("first item")) << "a short text's preview, kept in its content";
    // Sets the preview apart from the content to show which field feeds which attribute. "  hello
    // \n\n world  " loses its outer spaces and the inner run becomes one space, giving "hello
    // world"; the description still reads "first  item".
    item->setPreview(Platform::AttributedString(QStringLiteral("  hello \n\n world  ")));
    item->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'700'000'000)));

    const SearchableAttributes attributes = attributesOf(*item);
    EXPECT_EQ(attributes.contentType, QStringLiteral("public.text"));
    EXPECT_EQ(attributes.kind, QStringLiteral("Text"));
    EXPECT_EQ(attributes.title, QStringLiteral("hello world"));
    EXPECT_EQ(attributes.contentDescription, QStringLiteral("first  item"));
    EXPECT_EQ(attributes.contentCreationDate, item->timestamp());

    // A title of the item's own wins over the preview words.
    item->setTitle(QStringLiteral("Chosen"));
    EXPECT_EQ(attributesOf(*item).title, QStringLiteral("Chosen"));
}

// An editor may offer its text with its formatting alone (HTML or RTF, no
// plain text): the words of that text are found all the same.
TEST_F(SearchableAttributesTest, TextOfferedOnlyAsHtmlOrRtfIsDescribedByItsText)
{
    for (const auto& [type, bytes] : { std::pair { "public.html", QByteArray("<p>found <b>words</b></p>") },
             std::pair { "public.rtf", QByteArray("{\\rtf1\\ansi found {\\b words}}") } }) {
        // A fresh pasteboard item for each round, so it carries one type alone and the words can't
        // come from another form of the text.
        PasteboardItem copied;
        copied.setData(bytes, QString::fromUtf8(type));
        TextSnippet* item = TextSnippet::make({ copied }, context());
        ASSERT_NE(item, nullptr) << type;
        const SearchableAttributes attributes = attributesOf(*item);
        EXPECT_EQ(attributes.title, QStringLiteral("found words")) << type;
        EXPECT_EQ(attributes.contentDescription, QStringLiteral("found words")) << type;
    }
}

TEST_F(SearchableAttributesTest, ColourWithoutTitleShowsItsRgbTextNeverItsAlpha)
{
    auto* item = insert<ColorSnippet>();
    item->setColor(QColor(0x12, 0xAB, 0x34, 0xFF));
    const SearchableAttributes attributes = attributesOf(*item);
    EXPECT_EQ(attributes.kind, QStringLiteral("Color"));
    EXPECT_EQ(attributes.title, QStringLiteral("#12AB34"));
    EXPECT_EQ(attributes.contentDescription, QStringLiteral("#12AB34"));

    // Small parts check the padding and the case: 0x00, 0x0a and 0xff give "#000AFF", with two
    // upper-case digits each. The alpha of 0x40 leaves no trace, and the title set next replaces
    // the title but not the description.
    item->setColor(QColor(0x00, 0x0a, 0xff, 0x40));
    item->setTitle(QStringLiteral("Brand blue"));
    EXPECT_EQ(attributesOf(*item).title, QStringLiteral("Brand blue"));
    EXPECT_EQ(attributesOf(*item).contentDescription, QStringLiteral("#000AFF"));
}

// One row of the file table. In title and path nullopt leaves the field unset; in the expected
// values it means the attribute has to be absent, not merely empty.
struct FileCase {
    const char* name;
    std::optional<QString> title;
    std::optional<QString> path;
    std::optional<QString> expectedTitle;
    std::optional<QString> expectedDescription;
};

// The title is the item's own if set, else the last part of the path, else the word "File". A
// closing slash doesn't count as an empty last part, so "/home/u/photos/" is titled "photos",
// while the description keeps the path exactly as stored.
const FileCase kFileCases[] = {
    { "path_only", std::nullopt, QStringLiteral("/home/u/report.pdf"), QStringLiteral("report.pdf"),
        QStringLiteral("/home/u/report.pdf") },
    { "folder_path", std::nullopt, QStringLiteral("/home/u/photos/"), QStringLiteral("photos"),
        QStringLiteral("/home/u/photos/") },
    { "title_and_path", QStringLiteral("Q3"), QStringLiteral("/tmp/q3.ods"), QStringLiteral("Q3"), QStringLiteral("/tmp/q3.ods") },
    { "title_only", QStringLiteral("Q3"), std::nullopt, QStringLiteral("Q3"), std::nullopt },
    { "neither", std::nullopt, std::nullopt, QStringLiteral("File"), std::nullopt },
};

class SearchableFileTest : public SearchableAttributesTest, public testing::WithParamInterface<FileCase> {};

TEST_P(SearchableFileTest, TitleAndDescriptionFollowTitleAndPath)
{
    auto* item = insert<FileSnippet>();
    item->setTitle(GetParam().title);
    item->setPath(GetParam().path);
    const SearchableAttributes attributes = attributesOf(*item);
    EXPECT_EQ(attributes.kind, QStringLiteral("File"));
    EXPECT_EQ(attributes.title, GetParam().expectedTitle);
    EXPECT_EQ(attributes.contentDescription, GetParam().expectedDescription);
}

// The row's name becomes the end of the test's name, so it has to be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SearchableFileTest, testing::ValuesIn(kFileCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SearchableAttributesTest, ImageWithoutTitleIsTitledImage)
{
    auto* item = insert<ImageSnippet>();
    const SearchableAttributes attributes = attributesOf(*item);
    EXPECT_EQ(attributes.kind, QStringLiteral("Image"));
    EXPECT_EQ(attributes.title, QStringLiteral("Image"));
    // With no text to show, the description is absent, although the title falls back to the word
    // for the kind.
    EXPECT_EQ(attributes.contentDescription, std::nullopt);
}

TEST_F(SearchableAttributesTest, LinkTitleIsThePageTitleAndItsOwnTitleTheDisplayName)
{
    auto* item = insert<LinkSnippet>();
    item->setUrl(QUrl(QStringLiteral("https://example.com/docs")));
    item->setTitle(QStringLiteral("My bookmark"));
    SearchableAttributes attributes = attributesOf(*item);
    EXPECT_EQ(attributes.kind, QStringLiteral("Link"));
    // Neither the address nor the item's own title stands in for a missing page title; the own
    // title goes to displayName instead.
    EXPECT_EQ(attributes.title, std::nullopt) << "no page title yet";
    EXPECT_EQ(attributes.displayName, QStringLiteral("My bookmark"));
    EXPECT_EQ(attributes.url, QStringLiteral("https://example.com/docs"));

    item->setUrlName(QStringLiteral("Example Docs"));
    // With its own title gone, the link's display name falls back to the page title, so both
    // attributes now read the same.
    item->setTitle(std::nullopt);
    attributes = attributesOf(*item);
    EXPECT_EQ(attributes.title, QStringLiteral("Example Docs"));
    EXPECT_EQ(attributes.displayName, QStringLiteral("Example Docs"));
}

TEST_F(SearchableAttributesTest, CreatorIsTheSourceApplicationsNameWhenThereIsOne)
{
    auto* item = insert<ImageSnippet>();
    EXPECT_EQ(attributesOf(*item).creator, std::nullopt);

    QImage icon = ModelTesting::solidImage(16, 16, Qt::red);
    // The creator is the application's name, "Editor", and not its "org.example.Editor"
    // identifier.
    item->setSourceApplication(Application::create(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), icon, context()));
    EXPECT_EQ(attributesOf(*item).creator, QStringLiteral("Editor"));
}

TEST_F(SearchableAttributesTest, IdentifierIsTheSavedStoreUriAndOutlivesEdits)
{
    TextSnippet* item = TextSnippet::make(QStringLiteral("draft"), context());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(searchableItem(*item), std::nullopt) << "an unsaved item has no lasting identifier";
    save();

    const QString identifier = searchableIdentifier(*item);
    EXPECT_EQ(identifier, QString::fromUtf8(item->objectID().uriRepresentation().toEncoded()));
    // The identifier also has to lead back: the container turns the string into the same object
    // ID.
    EXPECT_EQ(m_container->objectIDForURI(identifier), item->objectID());
    // A saved edit changes the item's attributes but must not change its identifier, or an entry
    // indexed earlier could no longer be matched to the item.
    item->setTitle(QStringLiteral("renamed"));
    save();
    EXPECT_EQ(searchableIdentifier(*item), identifier);
    ASSERT_TRUE(searchableItem(*item));
    EXPECT_EQ(searchableItem(*item)->uniqueIdentifier, identifier);

    // Later items of the same kind and of others spell their own keys.
    std::vector<Snippet*> others;
    for (int index = 0; index < 11; ++index)
        others.push_back(TextSnippet::make(QStringLiteral("more %1").arg(index), context()));
    others.push_back(insert<ImageSnippet>());
    save();
    for (Snippet* other : others) {
        // The pointers from make are checked only here, before the first use of each.
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(searchableIdentifier(*other), QString::fromUtf8(other->objectID().uriRepresentation().toEncoded()));
    }
}

TEST_F(SearchableAttributesTest, ObjectsOtherThanTheFiveKindsAreNotSearchable)
{
    // An object of the base class itself, which is none of the five kinds. The function is called
    // directly, since attributesOf would count the missing attributes as a failure.
    auto* plain = insert<Snippet>();
    EXPECT_EQ(searchableAttributeSet(*plain), std::nullopt);
    QImage icon = ModelTesting::solidImage(16, 16, Qt::red);
    Application* application = Application::create(QStringLiteral("org.example.A"), QStringLiteral("A"), icon, context());
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(searchableAttributeSet(*application), std::nullopt);
}

} // namespace
} // namespace TolvanCore
