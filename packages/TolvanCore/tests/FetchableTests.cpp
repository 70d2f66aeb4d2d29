#include "StoreTestModel.h"

#include <TolvanCore/Fetchable.h>

#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>

#include "MainLoop.h"

#include <gmock/gmock.h>

namespace TolvanCore {
namespace {

using namespace StoreTesting;
using Platform::SortDescriptor;
using Platform::SortOrder;
using testing::ElementsAre;

constexpr SortOrder kAsc = SortOrder::Ascending;
constexpr SortOrder kDesc = SortOrder::Descending;

struct SortCase {
    const char* name;
    SortValue value;
    std::vector<SortDescriptor> expected;
};

void PrintTo(const SortCase& row, std::ostream* out) { *out << row.name; }

const SortCase kSortCases[] = {
    { "key_alone_ascends", std::string("timestamp"), { { "timestamp", kAsc } } },
    { "upper_DESC_descends", std::string("timestamp DESC"), { { "timestamp", kDesc } } },
    { "exact_ASC_ascends", std::string("timestamp ASC"), { { "timestamp", kAsc } } },
    { "lower_asc_descends", std::string("timestamp asc"), { { "timestamp", kDesc } } },
    { "words_after_the_order_are_ignored", std::string("timestamp ASC NULLS"), { { "timestamp", kAsc } } },
    { "two_entries_in_written_order", std::string("title,timestamp DESC"), { { "title", kAsc }, { "timestamp", kDesc } } },
    { "blank_after_comma_is_part_of_the_key", std::string("title, timestamp"), { { "title", kAsc }, { "", kDesc } } },
    { "map_lower_desc_descends", std::map<std::string, std::string> { { "timestamp", "desc" } }, { { "timestamp", kDesc } } },
    { "map_mixed_case_desc_descends", std::map<std::string, std::string> { { "timestamp", "Desc" } }, { { "timestamp", kDesc } } },
    { "map_other_word_ascends", std::map<std::string, std::string> { { "timestamp", "down" } }, { { "timestamp", kAsc } } },
    { "one_descriptor_becomes_a_list", SortDescriptor { "title", kDesc }, { { "title", kDesc } } },
    { "a_list_stays", std::vector<SortDescriptor> { { "a", kAsc }, { "b", kDesc } }, { { "a", kAsc }, { "b", kDesc } } },
};

class SortValueTest : public testing::TestWithParam<SortCase> { };

TEST_P(SortValueTest, MakesDescriptors)
{
    EXPECT_EQ(makeSortDescriptors(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SortValueTest, testing::ValuesIn(kSortCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FetchRequestDefaultsTest, CarryTheClassDefaultsAndABatchOfTwenty)
{
    const auto plain = Fetchable<Application>::fetchRequest();
    EXPECT_EQ(plain.entityName, "Application");
    EXPECT_FALSE(plain.predicate.has_value());
    EXPECT_TRUE(plain.sortDescriptors.empty());
    EXPECT_EQ(plain.fetchBatchSize, 20u);
    EXPECT_EQ(plain.fetchLimit, 0u);

    const auto text = Fetchable<TextSnippet>::fetchRequest();
    EXPECT_EQ(text.entityName, "TextSnippet");
    EXPECT_THAT(text.sortDescriptors, ElementsAre(SortDescriptor { "timestamp", kDesc }));

    const auto pinboard = Fetchable<Pinboard>::fetchRequest();
    EXPECT_EQ(pinboard.entityName, "Pinboard");
    EXPECT_THAT(pinboard.sortDescriptors, ElementsAre(SortDescriptor { "displayOrder", kAsc }));
}

// Five snippets, saved, with titles a..e and timestamps that do not follow
// the titles, so each order shows.
class FetchableTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto opened = Platform::PersistentContainer::openInMemory(model());
        ASSERT_TRUE(opened) << opened.error().message;
        container = std::move(*opened);
        const std::pair<const char*, int> rows[] = { { "c", 30 }, { "a", 50 }, { "e", 10 }, { "b", 40 }, { "d", 20 } };
        for (const auto& [title, seconds] : rows)
            insert(title, seconds, title[0] == 'e' ? "TextSnippet" : "Snippet");
        ASSERT_TRUE(view().save());
    }
    void TearDown() override
    {
        Platform::drainMainQueue();
        container.reset();
    }

    Platform::ManagedObjectContext& view() { return container->viewContext(); }
    Snippet* insert(const char* title, int seconds, const char* entity = "Snippet")
    {
        auto* snippet = view().insertNewObject<Snippet>(entity);
        snippet->setValue("title", QString::fromLatin1(title));
        snippet->setValue("timestamp", at(seconds));
        return snippet;
    }
    template<typename T>
    static std::vector<QString> titles(const std::vector<T*>& snippets)
    {
        std::vector<QString> result;
        for (const T* snippet : snippets)
            result.push_back(snippet->title());
        return result;
    }

    std::unique_ptr<Platform::PersistentContainer> container;
};

TEST_F(FetchableTest, DefaultOrderIsNewestFirstAndIncludesSubEntities)
{
    EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view())), ElementsAre("a", "b", "c", "d", "e"));
    EXPECT_THAT(titles(Fetchable<TextSnippet>::fetch(view())), ElementsAre("e"));
}

TEST_F(FetchableTest, SortValueReplacesTheDefaultOrder)
{
    EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view(), { .sort = std::string("title DESC") })),
        ElementsAre("e", "d", "c", "b", "a"));
    // Not ordered by timestamp first: "a" is the newest, yet comes last here.
    insert("a", 60);
    EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view(), { .sort = std::string("title DESC,timestamp") })),
        ElementsAre("e", "d", "c", "b", "a", "a"));
}

TEST_F(FetchableTest, LimitAndOffsetFollowTheRequestOrder)
{
    EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view(), { .offset = 2 })), ElementsAre("c", "d", "e"));
    EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view(), { .limit = 2, .offset = 1 })), ElementsAre("b", "c"));
    EXPECT_EQ(Fetchable<Snippet>::fetch(view(), { .limit = std::nullopt }).size(), 5u);
}

TEST_F(FetchableTest, PredicateMapMatchesEveryEntry)
{
    insert("b", 70)->setValue("checksum", QStringLiteral("x"));
    const std::map<std::string, Platform::Value> one { { "title", QStringLiteral("b") } };
    EXPECT_EQ(Fetchable<Snippet>::fetch(view(), { .predicate = one }).size(), 2u);
    const std::map<std::string, Platform::Value> both { { "title", QStringLiteral("b") }, { "checksum", QStringLiteral("x") } };
    const auto matches = Fetchable<Snippet>::fetch(view(), { .predicate = both });
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches.front()->dateValue("timestamp"), at(70));
    EXPECT_EQ(Fetchable<Snippet>::count(view(), both), 1u);
}

TEST_F(FetchableTest, PredicateReplacesTheDefaultAndSeesUnsavedChanges)
{
    const Platform::Predicate newerThan30 = Platform::Key("timestamp") > at(30);
    EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view(), { .predicate = newerThan30 })), ElementsAre("a", "b"));
    insert("f", 45);
    EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view(), { .predicate = newerThan30 })), ElementsAre("a", "f", "b"));
}

TEST_F(FetchableTest, CountSeesUnsavedChanges)
{
    const Platform::Predicate newerThan30 = Platform::Key("timestamp") > at(30);
    Fetchable<Snippet>::fetchFirst(view())->setValue("timestamp", at(5));
    EXPECT_EQ(Fetchable<Snippet>::count(view(), newerThan30), 1u);
    EXPECT_EQ(Fetchable<Snippet>::count(view()), 5u);
}

// Disabled until the store counts unsaved inserts when no stored object has
// unsaved changes: it subtracts every stored match then, counting 1 here.
TEST_F(FetchableTest, CountSeesUnsavedInserts)
{
    insert("f", 45);
    EXPECT_EQ(Fetchable<Snippet>::count(view(), Platform::Key("timestamp") > at(30)), 3u);
    EXPECT_EQ(Fetchable<Snippet>::count(view()), 6u);
}

TEST_F(FetchableTest, FetchFirstGivesTheFirstInDefaultOrderOrNull)
{
    const Platform::Predicate older = Platform::Key("timestamp") < at(35);
    Snippet* first = Fetchable<Snippet>::fetchFirst(view(), older);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), "c");

    const std::map<std::string, Platform::Value> none { { "title", QStringLiteral("z") } };
    auto absent = Fetchable<Snippet>::fetchFirstResult(view(), none);
    ASSERT_TRUE(absent) << absent.error().message;
    EXPECT_EQ(*absent, nullptr);
    EXPECT_EQ(Fetchable<Snippet>::fetchFirst(view(), none), nullptr);
}

// Inside the store a failed fetch is an error; only the plain forms flatten
// it, so find-or-create paths on the Result forms never create on failure.
TEST_F(FetchableTest, FailedFetchIsAnErrorInResultFormsAndEmptyInPlainForms)
{
    const std::map<std::string, Platform::Value> unknownKey { { "noSuchKey", QStringLiteral("v") } };
    auto fetched = Fetchable<Snippet>::fetchResult(view(), { .predicate = unknownKey });
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(Platform::hasCode(fetched.error(), Platform::ObjectStoreErrorCode::UnknownKey)) << fetched.error().message;
    auto first = Fetchable<Snippet>::fetchFirstResult(view(), unknownKey);
    EXPECT_FALSE(first);
    auto counted = Fetchable<Snippet>::countResult(view(), unknownKey);
    EXPECT_FALSE(counted);

    EXPECT_TRUE(Fetchable<Snippet>::fetch(view(), { .predicate = unknownKey }).empty());
    EXPECT_EQ(Fetchable<Snippet>::fetchFirst(view(), unknownKey), nullptr);
    EXPECT_EQ(Fetchable<Snippet>::count(view(), unknownKey), 0u);
    EXPECT_TRUE(Fetchable<Snippet>::fetch(view(), { .sort = std::string("noSuchKey") }).empty());
}

TEST_F(FetchableTest, RunsOnTheGivenContextsQueueFromAnotherThread)
{
    auto background = container->newBackgroundContext();
    ASSERT_TRUE(background);
    Platform::ManagedObjectContext& context = **background;
    // Called from the main thread; the work hops onto the background queue.
    const auto found = Fetchable<Snippet>::fetch(context, { .limit = 1 });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->managedObjectContext(), &context);
    EXPECT_EQ(Fetchable<Snippet>::count(context), 5u);
    context.performAndWait([&] { EXPECT_EQ(found.front()->title(), "a"); });
}

} // namespace
} // namespace TolvanCore
