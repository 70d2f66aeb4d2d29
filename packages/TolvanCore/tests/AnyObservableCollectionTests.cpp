/*
 * Tests the observable collection's index and iterator access, and the type-erased wrapper around
 * it. A small source lets each test change the contents and announce the change separately, which
 * shows that reads go straight to the source while notices travel on their own path. The wrapper
 * tests cover identity, lifetime and forwarding.
 */
#include <TolvanCore/AnyObservableCollection.h>

#include <Platform/PassthroughSubject.h>
#include <Platform/Publishers.h>

#include <gmock/gmock.h>

#include <QString>

#include <algorithm>
#include <vector>

namespace {

using TolvanCore::AnyObservableCollection;
using TolvanCore::CollectionChange;
using TolvanCore::ObservableCollection;
using testing::ElementsAre;

// A source whose contents the test changes directly, announcing what it wants.
class ListSource final : public ObservableCollection<int> {
public:
    explicit ListSource(std::vector<int> initial = {})
        : values(std::move(initial))
    {
    }

    Index numberOfElements() const override { return static_cast<Index>(values.size()); }
    // Uses at(), so a position that slips past the base class's checks throws instead of reading
    // outside the vector.
    int elementAtIndex(Index index) const override { return values.at(static_cast<std::size_t>(index)); }
    Platform::Publisher<CollectionChange> changesetPublisher() const override
    {
        // Each subscriber first gets a reload, then whatever the test sends through the subject.
        return Platform::merge(Platform::Just(CollectionChange::reload()), subject.publisher());
    }

    std::vector<int> values;
    Platform::PassthroughSubject<CollectionChange> subject;
};

TEST(ObservableCollectionTest, EmptySourceHasNoPositions)
{
    const ListSource source;
    EXPECT_EQ(source.startIndex(), 0);
    EXPECT_EQ(source.endIndex(), 0);
    EXPECT_TRUE(source.isEmpty());
    EXPECT_EQ(source.begin(), source.end());
    // Position 0 is already outside an empty collection, so the optional access answers with
    // nothing.
    EXPECT_EQ(source.element(0), std::nullopt);
}

TEST(ObservableCollectionTest, BoundsSafeAccessAnswersOnlyInsideTheRange)
{
    const ListSource source({ 4, 5, 6 });
    EXPECT_EQ(source.element(-1), std::nullopt);
    // 3 equals the count, the first position past the end; 2 is the last one that holds a value.
    EXPECT_EQ(source.element(3), std::nullopt);
    EXPECT_EQ(source.element(2), 6);
    EXPECT_EQ(source.indexRange(), (ListSource::IndexRange { 0, 3 }));
}

TEST(ObservableCollectionTest, IteratesAndMeasuresLikeARandomAccessRange)
{
    const ListSource source({ 4, 5, 6 });
    static_assert(std::random_access_iterator<ListSource::Iterator>);
    EXPECT_EQ(std::vector<int>(source.begin(), source.end()), (std::vector<int> { 4, 5, 6 }));
    EXPECT_EQ(source.end() - source.begin(), 3);
    EXPECT_EQ(*(source.end() - 1), 6);
    EXPECT_EQ(source.begin()[1], 5);
    // The iterator can tell its position, so a standard algorithm's result leads back to an index.
    EXPECT_EQ(std::find(source.begin(), source.end(), 5).index(), 1);
}

TEST(ObservableCollectionTest, ReadsShowTheSourceWithoutNotification)
{
    auto source = std::make_shared<ListSource>(std::vector<int> { 1 });
    auto wrapper = TolvanCore::eraseToAnyObservableCollection(source);
    EXPECT_EQ(wrapper->count(), 1);
    // Changes the contents without sending anything, so the wrapper can only know the new count by
    // asking the source again.
    source->values.push_back(2);
    EXPECT_EQ(wrapper->count(), 2);
    EXPECT_EQ(wrapper->endIndex(), 2);
    EXPECT_EQ((*wrapper)[1], 2);
}

TEST(ObservableCollectionDeathTest, PositionOutsideTheRangeStopsTheProcess)
{
    const ListSource source({ 1 });
    // The statement runs in a child process and the text is matched as a pattern against its error
    // output. Position 1 is the first one outside a collection of one.
    EXPECT_DEATH((void)source[1], "Index 1 out of range 0..<1");
    EXPECT_DEATH((void)source[-1], "out of range");
}

TEST(AnyObservableCollectionTest, ErasingAWrapperReturnsTheSameInstance)
{
    auto source = std::make_shared<ListSource>();
    auto wrapper = TolvanCore::eraseToAnyObservableCollection(source);
    EXPECT_EQ(TolvanCore::eraseToAnyObservableCollection(wrapper), wrapper);
    // Here the static type is only the base class, so the existing wrapper has to be recognised at
    // run time.
    std::shared_ptr<ObservableCollection<int>> asRole = wrapper;
    EXPECT_EQ(TolvanCore::eraseToAnyObservableCollection(asRole), wrapper);

    auto second = TolvanCore::eraseToAnyObservableCollection(source);
    // Erasing the bare source again makes a new wrapper. The two differ as objects but read the
    // same source, as the value 8 seen through both shows.
    EXPECT_NE(second, wrapper);
    source->values = { 8 };
    EXPECT_EQ(wrapper->elementAtIndex(0), 8);
    EXPECT_EQ(second->elementAtIndex(0), 8);
}

TEST(AnyObservableCollectionTest, KeepsItsSourceAliveAndForwardsItsChanges)
{
    auto source = std::make_shared<ListSource>(std::vector<int> { 1 });
    std::weak_ptr<ListSource> weakSource = source;
    auto wrapper = TolvanCore::eraseToAnyObservableCollection(source);
    // Drops the test's own share, so the wrapper is now the only owner.
    source.reset();
    ASSERT_FALSE(weakSource.expired());

    std::vector<CollectionChange> received;
    auto subscription = wrapper->changesetPublisher().sink([&](const CollectionChange& change) { received.push_back(change); });
    const CollectionChange inserted(CollectionChange::Changeset({}, { 1 }, {}, {}));
    // The locked share ends with this block. Held any longer, it would keep the source alive and
    // make the last check fail.
    if (auto alive = weakSource.lock()) {
        alive->values.push_back(2);
        alive->subject.send(inserted);
    }
    // The reload comes from subscribing and the second change from the subject, in that order.
    EXPECT_THAT(received, ElementsAre(CollectionChange::reload(), inserted));
    EXPECT_EQ(wrapper->numberOfElements(), 2);

    // The subscription still exists here, so this also shows that it does not keep the source
    // alive.
    wrapper.reset();
    EXPECT_TRUE(weakSource.expired());
}

TEST(AnyObservableCollectionTest, AnswersThroughItsThreeHandlers)
{
    int publisherReads = 0;
    const AnyObservableCollection<QString> collection([] { return std::int64_t(2); },
        [](std::int64_t index) { return QStringLiteral("e%1").arg(index); },
        [&] {
            ++publisherReads;
            return Platform::Just(CollectionChange::reload());
        });
    EXPECT_EQ(collection.numberOfElements(), 2);
    EXPECT_EQ(collection[1], QStringLiteral("e1"));
    (void)collection.changesetPublisher();
    (void)collection.changesetPublisher();
    // Two requests reach the handler twice: the wrapper does not keep the first publisher for
    // later calls.
    EXPECT_EQ(publisherReads, 2);
}

} // namespace
