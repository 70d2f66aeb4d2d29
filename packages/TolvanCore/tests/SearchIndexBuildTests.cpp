/*
 * Checks that two ways of turning a store into search items agree: one loads objects and converts
 * them, the other builds the items from stored values. The fixture opens a fresh database file in
 * a temporary folder, fills it with snippets and saves them, and walkBoth() then runs both walks
 * through one indexer's context. The two lists are sorted before they are compared, so the result
 * does not depend on the order of either walk. A second test covers the empty store.
 */
#include "Search/SearchIndexer.h"
#include "Search/Searchable.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "ModelTestSupport.h"
#include "RecordingSearchIndex.h"

#include <FakeWorkspace.h>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace TolvanCore {
namespace {

// A store file with items of every kind in the forms that change what the
// index keeps: with and without a title, a source application with and
// without a name, rich text, content large enough to live in its own file,
// a dangling content record, an item of no searchable kind.
class SearchIndexBuildTest : public ::testing::Test {
protected:
    // GoogleTest skips the test body after a fatal failure here, so the tests can use m_container
    // without checking it.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        auto opened = Platform::PersistentContainer::open(makeTolvanModel(),
            std::filesystem::path(m_folder.path().toStdString()) / "Tolvan.db");
        ASSERT_TRUE(opened) << opened.error().message;
        m_container = std::move(*opened);
    }

    Platform::ManagedObjectContext& view() { return m_container->viewContext(); }

    // Builds the snippet from pasteboard items and gives it the next timestamp. The counter is
    // raised before use, so the first item gets 1'700'000'001 and each later one is a second
    // newer, whichever helper made it.
    TextSnippet* addText(const std::vector<PasteboardItem>& items)
    {
        TextSnippet* item = TextSnippet::make(items, view());
        EXPECT_NE(item, nullptr);
        item->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'700'000'000 + ++m_seconds)));
        return item;
    }

    // Inserts a bare object of type T instead of going through a make() function, so that fields
    // can be left unset. T must supply kEntityName and setTimestamp().
    template<typename T>
    T* add()
    {
        T* item = view().insertNewObject<T>(T::kEntityName);
        item->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'700'000'000 + ++m_seconds)));
        return item;
    }

    // Stores 16 items, 15 of which are expected in the index; only the plain Snippet at the end is
    // not. The test counts on these numbers and on some of the strings, so an item added here
    // means changing the expected totals there.
    void fillWithEveryKind()
    {
        QImage icon(4, 4, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        Application* named = Application::create(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), icon, view());
        // This application never gets a name, yet an item that points to it is still expected to
        // have a creator value.
        Application* unnamed = view().insertNewObject<Application>(Application::kEntityName);

        addText({ PasteboardItem::textItem(QStringLiteral("plain  café\n\tnotes")) })->setSourceApplication(named);
        addText({ PasteboardItem::textItem(QStringLiteral("first part")), PasteboardItem::textItem(QStringLiteral("second")) })
            ->setTitle(QStringLiteral("Chosen title"));
        TextSnippet* rich = addText({ PasteboardItem::textItem(QStringLiteral("bold words here")) });
        Platform::TextAttributes bold;
        bold.bold = true;
        Platform::AttributedString preview(QStringLiteral("bold"), bold);
        preview.append(QStringLiteral("  words\nhere"));
        rich->setPreview(preview);
        rich->setSourceApplication(unnamed);
        // Larger than what stays in the row: the content lives in a file.
        addText({ PasteboardItem::textItem(QString(200'000, QLatin1Char('x')) + QStringLiteral(" tail")) });
        add<TextSnippet>()->setTitle(QStringLiteral("No content"));

        auto* link = add<LinkSnippet>();
        link->setUrl(QUrl(QStringLiteral("https://example.com/a?b=c")));
        link->setUrlName(QStringLiteral("example.com"));
        link->setTitle(QStringLiteral("Example page"));
        add<LinkSnippet>()->setUrlName(QStringLiteral("bare.example"));

        auto* file = add<FileSnippet>();
        file->setPath(QStringLiteral("/home/u/report.pdf"));
        file->setSourceApplication(named);
        auto* titledFile = add<FileSnippet>();
        titledFile->setPath(QStringLiteral("/home/u/photos/"));
        titledFile->setTitle(QStringLiteral("Holiday"));
        add<FileSnippet>();
        Platform::FakeWorkspace workspace;
        // Two paths in one snippet: its description is later expected to be both paths joined by a
        // line break.
        FileSnippet* files = FileSnippet::make({ ModelTesting::fileItem(QStringLiteral("/home/u/a.txt")),
                                                   ModelTesting::fileItem(QStringLiteral("/home/u/b.txt")) },
            view(), workspace);
        ASSERT_NE(files, nullptr);
        files->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'700'000'000 + ++m_seconds)));

        auto* image = add<ImageSnippet>();
        image->setImageSize(QSizeF(4, 4));
        image->setPreview(icon);
        add<ImageSnippet>()->setTitle(QStringLiteral("Screenshot"));

        add<ColorSnippet>()->setColor(QColor(0x12, 0xAB, 0x34, 0x80));
        auto* titledColour = add<ColorSnippet>();
        titledColour->setColor(QColor(0x00, 0x0a, 0xff));
        titledColour->setTitle(QStringLiteral("Brand blue"));

        add<Snippet>()->setTitle(QStringLiteral("not searchable"));
        // The save comes before the reset so that the items are in the store; none of the pointers
        // above is used after it.
        ASSERT_TRUE(view().save());
        view().reset();
    }

    // Gives both lists one common order, so that equal positions hold the same item when the test
    // compares them index by index. It relies on identifiers being different from one another.
    static void sortByIdentifier(std::vector<Platform::SearchableItem>& items)
    {
        std::sort(items.begin(), items.end(),
            [](const auto& left, const auto& right) { return left.uniqueIdentifier < right.uniqueIdentifier; });
    }

    // The items of the object walk and of the stored-value walk, `pageSize`
    // rows a page, each sorted by identifier.
    std::pair<std::vector<Platform::SearchableItem>, std::vector<Platform::SearchableItem>> walkBoth(std::size_t pageSize)
    {
        auto indexer = SearchIndexer::make(*m_container, std::make_shared<Platform::RecordingSearchIndex>());
        EXPECT_TRUE(indexer) << indexer.error().message;
        std::vector<Platform::SearchableItem> fromObjects;
        std::vector<Platform::SearchableItem> fromValues;
        std::size_t emptyPages = 0;
        (*indexer)->context().performAndWait([&] {
            auto walked = (*indexer)->walkStore(pageSize, [&](const std::vector<Platform::ManagedObject*>& objects) {
                for (auto& item : searchableItems(objects))
                    fromObjects.push_back(std::move(item));
            });
            EXPECT_TRUE(walked) << walked.error().message;
            walked = (*indexer)->walkSearchableItems(pageSize, [&](std::vector<Platform::SearchableItem> items) {
                // An empty page is the walk's closing signal: it comes once, after the last items,
                // and for an empty store it is the only page.
                emptyPages += items.empty() ? 1 : 0;
                for (auto& item : items)
                    fromValues.push_back(std::move(item));
            });
            EXPECT_TRUE(walked) << walked.error().message;
        });
        EXPECT_EQ(emptyPages, 1U) << "one empty page, at the end";
        sortByIdentifier(fromObjects);
        sortByIdentifier(fromValues);
        return { fromObjects, fromValues };
    }

    QTemporaryDir m_folder;
    // Declared after m_folder and so destroyed before it: the database is let go before its folder
    // is removed.
    std::unique_ptr<Platform::PersistentContainer> m_container;
    int m_seconds { 0 };
};

TEST_F(SearchIndexBuildTest, StoredValueWalkMakesTheSameItemsAsTheObjectWalk)
{
    fillWithEveryKind();
    // A page size that splits the store unevenly, and one page for all.
    for (const std::size_t pageSize : { std::size_t { 4 }, std::size_t { 1000 } }) {
        SCOPED_TRACE(pageSize);
        // The store is filled once and walked anew for each page size; the expectations are the
        // same for both, as paging must not change the items.
        auto [fromObjects, fromValues] = walkBoth(pageSize);
        ASSERT_EQ(fromObjects.size(), 15U) << "every item but the plain one";
        // Both sizes are asserted before the loop, because it uses one index for both vectors.
        ASSERT_EQ(fromValues.size(), fromObjects.size());
        for (std::size_t index = 0; index < fromObjects.size(); ++index) {
            SCOPED_TRACE(fromObjects[index].uniqueIdentifier.toStdString());
            EXPECT_EQ(fromValues[index].uniqueIdentifier, fromObjects[index].uniqueIdentifier);
            const Platform::SearchableAttributes& expected = fromObjects[index].attributes;
            const Platform::SearchableAttributes& actual = fromValues[index].attributes;
            // The separate checks name the attribute that differs; the whole comparison at the end
            // also covers any attribute not listed.
            EXPECT_EQ(actual.title, expected.title);
            EXPECT_EQ(actual.displayName, expected.displayName);
            EXPECT_EQ(actual.contentDescription, expected.contentDescription);
            EXPECT_EQ(actual.creator, expected.creator);
            EXPECT_EQ(actual.kind, expected.kind);
            EXPECT_EQ(actual.url, expected.url);
            EXPECT_EQ(actual.contentCreationDate, expected.contentCreationDate);
            EXPECT_EQ(actual, expected);
        }
        // Both walks read the content: the same but empty would pass above.
        const auto large = std::find_if(fromValues.begin(), fromValues.end(),
            [](const auto& item) { return item.attributes.contentDescription.value_or(QString()).endsWith(" tail"); });
        EXPECT_NE(large, fromValues.end()) << "the content kept in its own file is read";
        const auto files = std::find_if(fromValues.begin(), fromValues.end(), [](const auto& item) {
            return item.attributes.contentDescription == QStringLiteral("/home/u/a.txt\n/home/u/b.txt");
        });
        EXPECT_NE(files, fromValues.end()) << "a copy of several files is described by every path";
        const auto creators = std::count_if(fromValues.begin(), fromValues.end(),
            [](const auto& item) { return item.attributes.creator.has_value(); });
        // The three are the plain text and the report file, both with the named application, and
        // the rich text with the unnamed one.
        EXPECT_EQ(creators, 3) << "two items of the named application, one of the unnamed";
    }
}

TEST_F(SearchIndexBuildTest, AnEmptyStoreGivesOnlyTheClosingPage)
{
    // The page size does not matter here; walkBoth() itself checks that exactly one empty page
    // arrives.
    auto [fromObjects, fromValues] = walkBoth(10);
    EXPECT_TRUE(fromObjects.empty());
    EXPECT_TRUE(fromValues.empty());
}

} // namespace
} // namespace TolvanCore
