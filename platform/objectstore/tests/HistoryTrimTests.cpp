#include "TestModel.h"

#include <Platform/ObjectStoreError.h>

#include <gmock/gmock.h>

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

    std::size_t remaining()
    {
        auto history = view().history(HistoryToken {});
        if (!history)
            return 0;
        return history->size();
    }

    std::vector<HistoryToken> remainingTokens(HistoryToken after)
    {
        std::vector<HistoryToken> tokens;
        auto history = view().history(after);
        EXPECT_TRUE(history);
        if (history) {
            for (const HistoryTransaction& transaction : *history)
                tokens.push_back(transaction.token);
        }
        return tokens;
    }
};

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

    auto trimmed = view().trimHistory(2);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(*trimmed, 5u);
    // The slower reader still reads everything it has not read.
    EXPECT_THAT(remainingTokens(tokens[4]), testing::ElementsAre(tokens[5], tokens[6]));
}

TEST_F(HistoryTrimTest, ANewReaderKeepsWhatIsLeft)
{
    const std::vector<HistoryToken> tokens = saveItems(4);
    ASSERT_TRUE(view().registerHistoryReader("search"));
    ASSERT_TRUE(view().setHistoryReaderToken("search", tokens[1]));
    ASSERT_TRUE(view().trimHistory());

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
    EXPECT_EQ(*view().currentHistoryToken(), tokens[1]);

    reopen();
    EXPECT_EQ(*view().currentHistoryToken(), tokens[1]);
    auto kept = view().historyReaderToken("search");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, tokens[1]);
    const std::vector<HistoryToken> later = saveItems(1);
    EXPECT_GT(later[0], tokens[1]);
    EXPECT_THAT(remainingTokens(tokens[1]), testing::ElementsAre(later[0]));
}

} // namespace
