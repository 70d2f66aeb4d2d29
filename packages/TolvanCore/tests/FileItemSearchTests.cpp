/*
 * Checks that a snippet made from several copied files can be found by the name, path or folder of
 * any of them, not just the first. The parameterised test goes the whole way from inserting and
 * saving through background indexing to a query. The other test plants an older index entry that
 * lacks the file names and expects the service to replace it at start.
 */
#include "SearchTestSupport.h"

#include "Search/SearchIndexer.h"

#include <TolvanCore/FileSnippet.h>

#include <Platform/PersistentStore.h>

#include "ModelTestSupport.h"

#include <FakeWorkspace.h>

#include <gmock/gmock.h>

namespace TolvanCore {
namespace {

using namespace SearchTesting;
using testing::ElementsAre;

// One copy of three files, in two folders, one with a blank in its name.
const QStringList kCopiedPaths {
    QStringLiteral("/home/u/Quarter Plans/budget.ods"),
    QStringLiteral("/home/u/Quarter Plans/notes.txt"),
    QStringLiteral("/srv/shared/report"),
};

class FileItemSearchTest : public SearchStoreTest {
protected:
    FileSnippet* insertCopiedFiles()
    {
        std::vector<PasteboardItem> items;
        for (const QString& path : kCopiedPaths) {
            // The workspace must know the file before make() runs, since that is where the snippet
            // gets its facts about the files.
            m_workspace.addFile(path, 100);
            items.push_back(ModelTesting::fileItem(path));
        }
        FileSnippet* item = FileSnippet::make(items, view(), m_workspace);
        EXPECT_NE(item, nullptr);
        return item;
    }

    Platform::FakeWorkspace m_workspace;
};

struct TermCase {
    const char* name;
    const char* term;
};

const TermCase kTermCases[] = {
    { "first_name", "budget" },
    { "later_name", "notes" },
    { "later_name_with_its_extension", "notes.txt" },
    { "last_name", "report" },
    { "prefix_of_a_later_name", "rep" },
    { "later_whole_path", "/home/u/Quarter Plans/notes.txt" },
    { "folder_of_the_last", "srv/shared" },
    { "folder_name_with_a_blank", "quarter plans" },
};

class FileItemSearchTermTest
    : public FileItemSearchTest
    , public testing::WithParamInterface<TermCase> { };

TEST_P(FileItemSearchTermTest, EveryFileOfACopyIsFoundByItsNameAndPath)
{
    run([&] {
        auto service = makeService();
        start(*service);
        FileSnippet* files = insertCopiedFiles();
        // A second, unrelated entry makes the match exact: a search that returned everything would
        // fail below.
        insertText(QStringLiteral("something else entirely"), 2);
        save();
        // Indexing runs apart from the save, so a search before this point could miss the new
        // snippets.
        service->waitUntilIndexed();
        EXPECT_THAT(searchNow(*service, QString::fromUtf8(GetParam().term)), ElementsAre(identifierOf(*files)));
    });
}

INSTANTIATE_TEST_SUITE_P(Terms, FileItemSearchTermTest, testing::ValuesIn(kTermCases),
    [](const auto& row) { return std::string(row.param.name); });

// An index kept from before every file was indexed holds a copy of several
// files by its kind alone, with a token in step with the store: it is built
// again, not kept.
TEST_F(FileItemSearchTest, AnIndexWrittenBeforeFilesWereListedIsRebuilt)
{
    run([&] {
        FileSnippet* files = insertCopiedFiles();
        save();
        // Taken after the save, so the planted index claims to be up to date with the store. A
        // stale token could cause a rebuild by itself and prove nothing about the old format.
        auto token = view().currentHistoryToken();
        ASSERT_TRUE(token);
        Platform::SearchableItem former { identifierOf(*files), {} };
        former.attributes.contentType = QStringLiteral("public.text");
        former.attributes.kind = QStringLiteral("File");
        former.attributes.title = QStringLiteral("File");
        ASSERT_TRUE(m_index->apply({ .items = { former },
            .deletedIdentifiers = {},
            .metadata = { { QStringLiteral("storeIdentifier"), view().store().identifier() },
                { QStringLiteral("historyToken"), QString::number(token->value) } } }));

        auto service = makeService();
        start(*service);
        // The planted entry contains no file name, so "notes" can match just after the entry was
        // built again from the stored snippet.
        EXPECT_THAT(searchNow(*service, QStringLiteral("notes")), ElementsAre(identifierOf(*files)));
    });
}

} // namespace
} // namespace TolvanCore
