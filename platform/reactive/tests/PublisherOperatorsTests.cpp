/*
 * Runs each operator through tables of cases instead of one test per operator. A row builds a
 * chain from two sources; the value tests subscribe, send the row's values in order and compare
 * what came out, once with one subscriber and once with two on the same publisher. The teardown
 * table uses sources that count live subscriptions, to see that one cancel at the sink travels up
 * every branch. Separate tests at the end cover pairs of mixed types and `Just` with several
 * subscribers.
 */
#include "Recorder.h"

#include <Platform/PassthroughSubject.h>
#include <Platform/Publishers.h>

#include <gtest/gtest.h>
#include <ManualQueue.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace Platform;

namespace {

enum class Source { A, B };

struct OperatorCase {
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // Receives the publishers of both sources; a row for a single-input operator ignores the
    // second.
    std::function<Publisher<int>(Publisher<int>, Publisher<int>)> build;
    // Sent in this order across both sources, which is what lets a row describe interleaving.
    std::vector<std::pair<Source, int>> sends;
    std::vector<int> expected;
};

// In the `combineLatest` row, 1 and 2 from A yield nothing while B is silent. B's 5 then pairs
// with the latest A to give 2 * 10 + 5 = 25, A's 3 gives 35 and B's 6 gives 36. In the chain row
// the filter removes -1 first, which makes the two 1s adjacent, so 1, 2, 3 remain after removing
// duplicates and dropping the first leaves 2, 3.
const OperatorCase kOperatorCases[] = {
    { "map", [](auto a, auto) { return a.map([](int v) { return v * 10; }); },
        { { Source::A, 1 }, { Source::A, 2 } }, { 10, 20 } },
    { "map_changes_type",
        [](auto a, auto) { return a.map([](int v) { return std::to_string(v) + "!"; }).map([](const std::string& s) { return int(s.size()); }); },
        { { Source::A, 7 }, { Source::A, 123 } }, { 2, 4 } },
    { "filter", [](auto a, auto) { return a.filter([](int v) { return v % 2 == 0; }); },
        { { Source::A, 1 }, { Source::A, 2 }, { Source::A, 3 }, { Source::A, 4 } }, { 2, 4 } },
    { "remove_duplicates_keeps_non_adjacent_repeats", [](auto a, auto) { return a.removeDuplicates(); },
        { { Source::A, 1 }, { Source::A, 1 }, { Source::A, 2 }, { Source::A, 2 }, { Source::A, 1 } }, { 1, 2, 1 } },
    { "drop_first_default_drops_one", [](auto a, auto) { return a.dropFirst(); },
        { { Source::A, 1 }, { Source::A, 2 }, { Source::A, 3 } }, { 2, 3 } },
    { "drop_first_more_than_sent", [](auto a, auto) { return a.dropFirst(5); },
        { { Source::A, 1 }, { Source::A, 2 } }, {} },
    { "drop_first_zero_keeps_all", [](auto a, auto) { return a.dropFirst(0); },
        { { Source::A, 1 }, { Source::A, 2 } }, { 1, 2 } },
    { "merge_interleaves_in_arrival_order", [](auto a, auto b) { return merge(a, b); },
        { { Source::A, 1 }, { Source::B, 2 }, { Source::A, 3 } }, { 1, 2, 3 } },
    { "merge_with_just_delivers_just_first", [](auto a, auto) { return merge(Just(0), a); },
        { { Source::A, 1 } }, { 0, 1 } },
    { "merge_with_empty_is_the_other", [](auto a, auto) { return merge(Empty<int>(), a); },
        { { Source::A, 1 } }, { 1 } },
    { "merge_many_interleaves_in_arrival_order", [](auto a, auto b) { return mergeMany<int>({ a, Just(0), b }); },
        { { Source::B, 1 }, { Source::A, 2 } }, { 0, 1, 2 } },
    { "merge_many_of_nothing_delivers_nothing", [](auto, auto) { return mergeMany<int>({}); },
        { { Source::A, 1 } }, {} },
    { "combine_latest_waits_for_both_then_pairs_latest",
        [](auto a, auto b) { return combineLatest(a, b).map([](const std::pair<int, int>& p) { return p.first * 10 + p.second; }); },
        { { Source::A, 1 }, { Source::A, 2 }, { Source::B, 5 }, { Source::A, 3 }, { Source::B, 6 } }, { 25, 35, 36 } },
    { "chain_filter_then_remove_duplicates_then_drop_first",
        [](auto a, auto) { return a.filter([](int v) { return v > 0; }).removeDuplicates().dropFirst(); },
        { { Source::A, 1 }, { Source::A, -1 }, { Source::A, 1 }, { Source::A, 2 }, { Source::A, 2 }, { Source::A, 3 } }, { 2, 3 } },
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as the row type. Without it a failure would print the row's raw bytes.
void PrintTo(const OperatorCase& row, std::ostream* os) { *os << row.name; }

class PublisherOperatorTest : public testing::TestWithParam<OperatorCase> {
protected:
    // Call it only after subscribing: the sources do not replay, so values sent earlier would be
    // lost.
    void sendAll()
    {
        for (const auto& [source, value] : GetParam().sends)
            (source == Source::A ? a : b).send(value);
    }
    PassthroughSubject<int> a;
    PassthroughSubject<int> b;
};

TEST_P(PublisherOperatorTest, DeliversExpectedValues)
{
    Recorder<int> recorder;
    recorder.record(GetParam().build(a.publisher(), b.publisher()));
    sendAll();
    EXPECT_EQ(recorder.values(), GetParam().expected);
}

// Each subscription keeps its own operator state: a second subscriber of the
// same operator publisher sees exactly what a lone subscriber would.
TEST_P(PublisherOperatorTest, SubscriptionsOfOnePublisherDoNotShareState)
{
    // Built once and subscribed twice on purpose. If `dropFirst` kept its counter in the
    // publisher, for instance, `first` would use up the drop and `second` would wrongly receive 1.
    auto publisher = GetParam().build(a.publisher(), b.publisher());
    Recorder<int> first;
    Recorder<int> second;
    first.record(publisher);
    second.record(publisher);
    sendAll();
    EXPECT_EQ(first.values(), GetParam().expected);
    EXPECT_EQ(second.values(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PublisherOperatorTest, testing::ValuesIn(kOperatorCases),
    [](const auto& row) { return std::string(row.param.name); });

// A source that counts its live subscriptions, to see that cancelling a sink
// reaches every upstream subscription of the chain.
struct Probe {
    int live = 0;
    Publisher<int> publisher()
    {
        // The subscriber is discarded, so this source never delivers a value. Both lambdas keep a
        // pointer to the probe, which must therefore outlive its publishers and their
        // subscriptions.
        return Publisher<int>([this](Subscriber<int>) {
            ++live;
            return AnyCancellable([this] { --live; });
        });
    }
};

struct TeardownCase {
    const char* name;
    std::function<Publisher<int>(Publisher<int>, Publisher<int>)> build;
    // Number of source subscriptions one sink should open: 1 for a single-input operator, 2 where
    // both sources are joined.
    int expectedLive;
};

// The static gives the `receive_on` row a queue that outlives the chain built on it. It is created
// on first use, when that row's `build` runs.
ManualQueue& teardownQueue()
{
    static ManualQueue queue;
    return queue;
}

const TeardownCase kTeardownCases[] = {
    { "map", [](auto a, auto) { return a.map([](int v) { return v; }); }, 1 },
    { "filter", [](auto a, auto) { return a.filter([](int) { return true; }); }, 1 },
    { "remove_duplicates", [](auto a, auto) { return a.removeDuplicates(); }, 1 },
    { "drop_first", [](auto a, auto) { return a.dropFirst(); }, 1 },
    { "receive_on", [](auto a, auto) { return a.receiveOn(teardownQueue()); }, 1 },
    { "merge", [](auto a, auto b) { return merge(a, b); }, 2 },
    { "merge_many", [](auto a, auto b) { return mergeMany<int>({ a, b }); }, 2 },
    { "combine_latest", [](auto a, auto b) { return combineLatest(a, b).map([](auto p) { return p.first; }); }, 2 },
};

void PrintTo(const TeardownCase& row, std::ostream* os) { *os << row.name; }

class PublisherTeardownTest : public testing::TestWithParam<TeardownCase> {};

TEST_P(PublisherTeardownTest, CancellingTheSinkCancelsEveryUpstreamSubscription)
{
    Probe a;
    Probe b;
    // The built publisher is a temporary that is gone after this statement, so from here on the
    // cancellable alone stands for the chain. The probes are declared before it and so are
    // destroyed after it.
    auto cancellable = GetParam().build(a.publisher(), b.publisher()).sink([](int) { });
    // Without this check, a chain that never subscribed to its sources would also pass the final
    // test for zero.
    EXPECT_EQ(a.live + b.live, GetParam().expectedLive);
    cancellable.cancel();
    EXPECT_EQ(a.live + b.live, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PublisherTeardownTest, testing::ValuesIn(kTeardownCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace

TEST(CombineLatestTest, PairsKeepEachSidesType)
{
    PassthroughSubject<int> numbers;
    PassthroughSubject<std::string> names;
    Recorder<std::pair<int, std::string>> recorder;
    recorder.record(combineLatest(numbers.publisher(), names.publisher()));
    // Nothing is paired yet, since `numbers` has no value. Its 1 then completes the pair with "x",
    // and "y" reuses the remembered 1.
    names.send("x");
    numbers.send(1);
    names.send("y");
    EXPECT_EQ(recorder.values(), (std::vector<std::pair<int, std::string>> { { 1, "x" }, { 1, "y" } }));
}

TEST(JustTest, DeliversItsValueToEverySubscriber)
{
    auto just = Just(std::string("reload"));
    Recorder<std::string> first;
    Recorder<std::string> second;
    // The value arrives during `record` itself, so there is no send to wait for, and the first
    // subscriber does not use it up for the second.
    first.record(just);
    second.record(just);
    EXPECT_EQ(first.values(), std::vector<std::string> { "reload" });
    EXPECT_EQ(second.values(), std::vector<std::string> { "reload" });
}
