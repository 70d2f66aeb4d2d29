/*
 * Saves items through a view, moves named history readers forward and trims, then checks which
 * transactions are left and how big the store file is. Each test takes tokens from its saves, sets
 * readers to some of them and calls the trim, whose result is the number of transactions deleted.
 * The order matters: a registered reader with no token blocks trimming, so a test that expects
 * deletions sets its readers' tokens first.
 */
#include "TestModel.h"

#include <Platform/ObjectStoreError.h>

#include <gmock/gmock.h>

#include <sqlite3.h>

namespace {

using namespace Platform;
using namespace TestModel;

// The history keeps what its slowest reader has not read, and says so when a
// reader asks for transactions that are gone.
class HistoryTrimTest : public StoreTest {
protected:
    // One save per item; answers the token of each save.
    std::vector<HistoryToken> saveItems(int count)
    {
        std::vector<HistoryToken> tokens;
        for (int i = 0; i < count; ++i) {
            insertItem(view(), QStringLiteral("item %1").arg(i), i);
            EXPECT_TRUE(view().save());
            tokens.push_back(*view().currentHistoryToken());
        }
        return tokens;
    }

    // Counts from the default token, the start of the history. A refused read also gives 0, so
    // only a non-zero result proves that the history could be read.
    std::size_t remaining()
    {
        auto history = view().history(HistoryToken {});
        if (!history)
            return 0;
        return history->size();
    }

    // The given token is exclusive: with seven saves, asking after tokens[4] gives tokens[5] and
    // tokens[6].
    std::vector<HistoryToken> remainingTokens(HistoryToken after)
    {
        std::vector<HistoryToken> tokens;
        auto history = view().history(after);
        // ASSERT_TRUE can't be used in a function that returns a value, so the failure is recorded
        // here and the check below prevents a dereference of the error result.
        EXPECT_TRUE(history);
        if (history) {
            for (const HistoryTransaction& transaction : *history)
                tokens.push_back(transaction.token);
        }
        return tokens;
    }
};

struct FilePages {
    qint64 pages { -1 };
    qint64 free { -1 };
};

// As another connection sees the store file, its log included.
FilePages filePages(const std::filesystem::path& file)
{
    FilePages counted;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (auto [sql, value] : { std::pair { "PRAGMA page_count", &counted.pages }, std::pair { "PRAGMA freelist_count", &counted.free } }) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
                *value = sqlite3_column_int64(statement, 0);
            // Finalizing a null statement does nothing, so this also holds when the prepare
            // failed.
            sqlite3_finalize(statement);
        }
    }
    // SQLite usually hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(handle);
    return counted;
}

// Deleting items frees pages inside the file; a trim hands them back to the
// file system instead of leaving the file at its largest.
TEST_F(HistoryTrimTest, ATrimGivesFreedPagesBackToTheFileSystem)
{
    ASSERT_TRUE(view().registerHistoryReader("search"));
    std::vector<ManagedObject*> items;
    for (int i = 0; i < 150; ++i)
        items.push_back(insertItem(view(), QString(4000, QLatin1Char('a' + i % 26)), i));
    ASSERT_TRUE(view().save());
    // Taken before the deletion, as the size that the trimmed file is compared with.
    const FilePages full = filePages(storeFile());
    for (ManagedObject* item : items)
        view().deleteObject(*item);
    ASSERT_TRUE(view().save());
    ASSERT_GE(filePages(storeFile()).free, 150) << "the deleted items' pages are free";

    // Without this step the reader would have no token, and the trim would delete nothing.
    ASSERT_TRUE(view().setHistoryReaderToken("search", *view().currentHistoryToken()));
    ASSERT_TRUE(view().trimHistory());

    const FilePages trimmed = filePages(storeFile());
    EXPECT_EQ(trimmed.free, 0);
    EXPECT_LE(trimmed.pages, full.pages - 150);
}

TEST_F(HistoryTrimTest, NothingGoesWithoutReadersOrWhileOneHasNeverRead)
{
    saveItems(3);
    auto trimmed = view().trimHistory();
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, 0u);

    ASSERT_TRUE(view().registerHistoryReader("search"));
    trimmed = view().trimHistory();
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, 0u);
    EXPECT_EQ(remaining(), 3u);
}

TEST_F(HistoryTrimTest, DeletesOnlyUpToTheSlowestReaderInBatches)
{
    const std::vector<HistoryToken> tokens = saveItems(7);
    ASSERT_TRUE(view().registerHistoryReader("search"));
    ASSERT_TRUE(view().registerHistoryReader("sync"));
    ASSERT_TRUE(view().setHistoryReaderToken("search", tokens[6]));
    ASSERT_TRUE(view().setHistoryReaderToken("sync", tokens[4]));

    // The argument doesn't cap the total: "sync" stands at tokens[4], so tokens[0] to tokens[4]
    // go, five transactions with an argument of 2.
    auto trimmed = view().trimHistory(2);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, 5u);
    // The slower reader still reads everything it has not read.
    EXPECT_THAT(remainingTokens(tokens[4]), testing::ElementsAre(tokens[5], tokens[6]));
}

// A reader that stops following (sync switched off) no longer keeps the
// history it never read.
TEST_F(HistoryTrimTest, AnUnregisteredReaderHoldsNothingBack)
{
    const std::vector<HistoryToken> tokens = saveItems(3);
    ASSERT_TRUE(view().registerHistoryReader("search"));
    ASSERT_TRUE(view().registerHistoryReader("sync"));
    ASSERT_TRUE(view().setHistoryReaderToken("search", tokens[2]));
    ASSERT_TRUE(view().setHistoryReaderToken("sync", tokens[0]));

    ASSERT_TRUE(view().unregisterHistoryReader("sync"));
    auto trimmed = view().trimHistory();
    ASSERT_TRUE(trimmed);
    // With "sync" still at tokens[0] only one transaction could go; now "search" at tokens[2]
    // alone sets the limit.
    EXPECT_EQ(*trimmed, 3u);
    auto token = view().historyReaderToken("sync");
    ASSERT_TRUE(token);
    // The outer result says the lookup worked; the empty inner optional says the reader has no
    // token.
    EXPECT_FALSE(token->has_value());
    EXPECT_TRUE(view().unregisterHistoryReader("never-registered"));
}

TEST_F(HistoryTrimTest, ANewReaderKeepsWhatIsLeft)
{
    const std::vector<HistoryToken> tokens = saveItems(4);
    ASSERT_TRUE(view().registerHistoryReader("search"));
    ASSERT_TRUE(view().setHistoryReaderToken("search", tokens[1]));
    ASSERT_TRUE(view().trimHistory());

    // The first trim removed tokens[0] and tokens[1]. The new reader has no token yet, so the last
    // two stay even after "search" moves to tokens[3].
    ASSERT_TRUE(view().registerHistoryReader("sync"));
    ASSERT_TRUE(view().setHistoryReaderToken("search", tokens[3]));
    auto trimmed = view().trimHistory();
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, 0u);
    EXPECT_THAT(remainingTokens(tokens[1]), testing::ElementsAre(tokens[2], tokens[3]));

    // Registering again keeps the reader's place.
    ASSERT_TRUE(view().registerHistoryReader("search"));
    auto kept = view().historyReaderToken("search");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, tokens[3]);
}

TEST_F(HistoryTrimTest, ATokenBeforeTheTrimmedRangeIsRefusedNotAnsweredWithAGap)
{
    const std::vector<HistoryToken> tokens = saveItems(3);
    ASSERT_TRUE(view().registerHistoryReader("search"));
    ASSERT_TRUE(view().setHistoryReaderToken("search", tokens[1]));
    ASSERT_TRUE(view().trimHistory());

    // The transaction of tokens[1] is gone, so an answer from tokens[0] would silently skip it.
    // Reading after tokens[1] still works, because nothing later is missing.
    auto behind = view().history(tokens[0]);
    ASSERT_FALSE(behind);
    EXPECT_TRUE(hasCode(behind.error(), ObjectStoreErrorCode::HistoryExpired));
    EXPECT_THAT(remainingTokens(tokens[1]), testing::ElementsAre(tokens[2]));
}

TEST_F(HistoryTrimTest, TheCurrentTokenSurvivesAFullTrimAndTheStoreReopening)
{
    const std::vector<HistoryToken> tokens = saveItems(2);
    ASSERT_TRUE(view().registerHistoryReader("search"));
    ASSERT_TRUE(view().setHistoryReaderToken("search", tokens[1]));
    ASSERT_TRUE(view().trimHistory());
    // No transaction is left at this point, so the current token can't depend on a remaining one.
    EXPECT_EQ(*view().currentHistoryToken(), tokens[1]);

    reopen();
    EXPECT_EQ(*view().currentHistoryToken(), tokens[1]);
    auto kept = view().historyReaderToken("search");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, tokens[1]);
    const std::vector<HistoryToken> later = saveItems(1);
    // Tokens must keep rising after a full trim and a reopen; if they started over, a reader at
    // tokens[1] would miss the new save.
    EXPECT_GT(later[0], tokens[1]);
    EXPECT_THAT(remainingTokens(tokens[1]), testing::ElementsAre(later[0]));
}

} // namespace
