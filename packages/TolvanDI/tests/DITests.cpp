/*
 * Checks how registrations, written as plain functions, are resolved, shared, overridden and
 * refused. Build counters and the thread id stored in built objects show how often and where a
 * builder ran. Singletons live in a process-wide store and would leak from one case into the next,
 * so the fixture resets the counters before a case and ends an empty mock scope after it. Misuse
 * stops the process, so those cases form a table that is run as death tests.
 */
#include <TolvanDI/DI.h>

#include <Platform/Result.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <latch>
#include <memory>
#include <ostream>
#include <thread>
#include <utility>

namespace TolvanDI {
namespace {

struct Service {
    virtual ~Service() = default;
    // The initializer runs during construction, so this records the thread that ran the builder,
    // not the one that later reads the object.
    std::thread::id builtOn { std::this_thread::get_id() };
};
struct FakeService final : Service { };
struct Engine {
    std::shared_ptr<Service> part;
};
// The expected fatal messages below contain this type's unqualified name, so renaming it means
// changing them too.
struct Store {
    std::thread::id builtOn { std::this_thread::get_id() };
};

// Builders may run on worker threads, hence the atomic counters.
std::atomic<int> g_sharedBuilds;
std::atomic<int> g_engineBuilds;

// Registrations, the way a package's registration file declares them.
std::shared_ptr<Service> sharedService(const DI&)
{
    return DI::singleton([] {
        ++g_sharedBuilds;
        return std::make_shared<Service>();
    });
}

std::shared_ptr<Service> newService(const DI&) { return std::make_shared<Service>(); }

std::shared_ptr<Engine> engine(const DI&)
{
    return DI::singleton([] {
        ++g_engineBuilds;
        // Resolving here enters the singleton store again while this thread is still inside the
        // body that builds the engine.
        return std::make_shared<Engine>(Engine { DI::resolve(sharedService) });
    });
}

// clang-format off
std::pair<std::shared_ptr<Service>, std::shared_ptr<Service>> twoOnOneLine(const DI&) { return { DI::singleton([] { return std::make_shared<Service>(); }), DI::singleton([] { return std::make_shared<Service>(); }) }; }
// clang-format on

std::shared_ptr<Store> store(const DI&)
{
    return DI::mainThreadSingleton([] { return std::make_shared<Store>(); });
}

std::shared_ptr<Engine> storeUser(const DI&)
{
    return DI::singleton([] {
        auto built = std::make_shared<Engine>();
        // The result is dropped on purpose: the call is there to make a main-thread singleton get
        // its first build inside another singleton's builder.
        DI::resolve(store);
        return built;
    });
}

template<typename T>
T resolveOnWorker(KeyPath<T> keyPath)
{
    // The worker writes this local by reference; joining before the return makes the value
    // complete and keeps the reference valid.
    T result {};
    std::thread worker([&] { result = DI::resolve(keyPath); });
    worker.join();
    return result;
}

class DITest : public testing::Test {
protected:
    void SetUp() override
    {
        g_sharedBuilds = 0;
        g_engineBuilds = 0;
    }
    // Ending a mock scope drops every singleton, so each case starts afresh.
    void TearDown() override { DI::withMocks([] { }); }
};

TEST_F(DITest, SingletonIsBuiltOnceAndSharedByEveryResolution)
{
    const auto first = DI::resolve(sharedService);
    const auto second = DI::resolve(sharedService);

    EXPECT_EQ(first, second);
    EXPECT_EQ(g_sharedBuilds, 1);
    EXPECT_NE(DI::resolve(newService), DI::resolve(newService));
}

TEST_F(DITest, RegistrationCalledDirectlyAndThroughKeyPathIsOneInstance)
{
    EXPECT_EQ(sharedService(DI {}), DI::resolve(sharedService));
    EXPECT_EQ(g_sharedBuilds, 1);
}

TEST_F(DITest, EachCallSiteIsItsOwnSingletonEvenOnOneLine)
{
    // A singleton's key is made of file, line and column. Both calls share the first two, so only
    // the column keeps them apart.
    const auto [left, right] = DI::resolve(twoOnOneLine);
    EXPECT_NE(left, right);
    EXPECT_EQ(DI::resolve(twoOnOneLine), std::make_pair(left, right));
}

TEST_F(DITest, SingletonBuiltFromAnotherSingletonKeepsEachUnderItsOwnKey)
{
    const auto built = DI::resolve(engine);

    EXPECT_EQ(built->part, DI::resolve(sharedService));
    EXPECT_EQ(DI::resolve(engine), built);
    EXPECT_EQ(g_engineBuilds, 1);
    EXPECT_EQ(g_sharedBuilds, 1);
}

TEST_F(DITest, NestedSingletonChainFromTwoThreadsAtOnceResolvesOnce)
{
    for (int round = 0; round < 25; ++round) {
        // Ending an empty scope drops the previous round's singletons, so both threads race for a
        // first build again instead of finding a finished entry.
        DI::withMocks([] { });
        g_sharedBuilds = 0;
        g_engineBuilds = 0;
        std::latch start(2);
        std::shared_ptr<Engine> a;
        std::shared_ptr<Engine> b;
        std::thread first([&] {
            start.arrive_and_wait();
            a = DI::resolve(engine);
        });
        std::thread second([&] {
            start.arrive_and_wait();
            b = DI::resolve(engine);
        });
        first.join();
        second.join();

        ASSERT_NE(a, nullptr);
        // The builder runs inside the store's body, so the thread that comes second waits and then
        // finds the entry; each counter stays at 1.
        EXPECT_EQ(a, b);
        EXPECT_EQ(a->part, DI::resolve(sharedService));
        EXPECT_EQ(g_engineBuilds, 1);
        EXPECT_EQ(g_sharedBuilds, 1);
    }
}

TEST_F(DITest, SingletonIsBuiltOnTheThreadThatFirstResolvesIt)
{
    const auto built = resolveOnWorker<std::shared_ptr<Service>>(sharedService);
    EXPECT_NE(built->builtOn, std::this_thread::get_id());
    EXPECT_EQ(DI::resolve(sharedService), built);
}

TEST_F(DITest, MainThreadSingletonBuiltOnMainThreadServesOtherThreads)
{
    // Built inside another singleton's builder, still on the main thread.
    DI::resolve(storeUser);
    // The nested build was allowed because it inherited the main-thread start of the outer
    // resolution; this call only reads the stored entry.
    const auto built = DI::resolve(store);

    EXPECT_EQ(built->builtOn, std::this_thread::get_id());
    // A stored entry is returned before the thread check, so a worker may resolve it once it
    // exists.
    EXPECT_EQ(resolveOnWorker<std::shared_ptr<Store>>(store), built);
}

TEST_F(DITest, OverrideIsCalledAgainOnEveryResolutionInsideTheScope)
{
    DI::withMocks([] {
        EXPECT_TRUE(DI::isMocking());
        int calls = 0;
        DI::mock(sharedService, [&calls] {
            ++calls;
            return std::make_shared<FakeService>();
        });

        const auto first = DI::resolve(sharedService);
        const auto second = DI::resolve(sharedService);

        // An override's result is not cached, even for a singleton registration: two resolutions
        // make two calls and two objects.
        EXPECT_EQ(calls, 2);
        EXPECT_NE(first, second);
        EXPECT_NE(dynamic_cast<FakeService*>(first.get()), nullptr);
        EXPECT_EQ(g_sharedBuilds, 0);
    });
}

TEST_F(DITest, RemovedOverridesGiveBackTheRegistration)
{
    DI::withMocks([] {
        DI::mock(sharedService, [] { return std::make_shared<FakeService>(); });
        DI::mock(newService, [] { return std::make_shared<FakeService>(); });

        // Removes one override only; the one for `newService` must survive until all are removed.
        DI::removeMock(sharedService);
        EXPECT_EQ(dynamic_cast<FakeService*>(DI::resolve(sharedService).get()), nullptr);
        EXPECT_NE(dynamic_cast<FakeService*>(DI::resolve(newService).get()), nullptr);

        DI::removeAllMocks();
        EXPECT_EQ(dynamic_cast<FakeService*>(DI::resolve(newService).get()), nullptr);
    });
}

TEST_F(DITest, AfterTheScopeRegistrationsReturnAndSingletonsAreRebuilt)
{
    const auto before = DI::resolve(sharedService);
    DI::withMocks([&] {
        DI::mock(newService, [] { return std::make_shared<FakeService>(); });
        // Opening a scope keeps existing singletons; they are dropped when it ends.
        EXPECT_EQ(DI::resolve(sharedService), before);
    });

    EXPECT_FALSE(DI::isMocking());
    EXPECT_EQ(dynamic_cast<FakeService*>(DI::resolve(newService).get()), nullptr);
    // `before` still owns the old object, so its address cannot be reused and the comparison
    // proves a rebuild.
    EXPECT_NE(DI::resolve(sharedService), before);
    // One build before the scope and one after it; the resolution inside found the existing entry.
    EXPECT_EQ(g_sharedBuilds, 2);
}

TEST_F(DITest, ScopeEndsAlsoWhenItsBodyFails)
{
    // The failure is a returned status, not an exception. It must reach the caller while the scope
    // still clears its overrides.
    const auto result = DI::withMocks([]() -> Platform::Status {
        DI::mock(newService, [] { return std::make_shared<FakeService>(); });
        return Platform::posixError(EIO, "failed");
    });

    EXPECT_TRUE(result.isError());
    EXPECT_FALSE(DI::isMocking());
    EXPECT_EQ(dynamic_cast<FakeService*>(DI::resolve(newService).get()), nullptr);
}

// An override must produce the registration's type; anything else is refused
// when the test is compiled rather than silently ignored when it runs.
template<typename T, typename Build>
concept CanMock = requires(KeyPath<T> keyPath, Build build) { DI::mock(keyPath, build); };
// A pointer to the derived fake converts to the registered base type; an int, or a base pointer
// where the derived one is registered, does not.
static_assert(CanMock<std::shared_ptr<Service>, std::shared_ptr<FakeService> (*)()>);
static_assert(!CanMock<std::shared_ptr<Service>, int (*)()>);
static_assert(!CanMock<std::shared_ptr<FakeService>, std::shared_ptr<Service> (*)()>);

// One misuse and the message it must stop with. `name` becomes part of the test's name, so it has
// to be unique and use only letters, digits and underscores.
struct FatalCase {
    const char* name;
    std::function<void()> action;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const FatalCase& row, std::ostream* out) { *out << row.name; }

// In the last row the outer singleton is allowed on a worker, but the nested one inherits that
// worker start, so the message names Store and not Engine.
const FatalCase kFatalCases[] = {
    { "mock_outside_scope", [] { DI::mock(newService, [] { return std::make_shared<Service>(); }); },
        "DI::mock is available only inside DI::withMocks" },
    { "remove_mock_outside_scope", [] { DI::removeMock(newService); },
        "DI::removeMock is available only inside DI::withMocks" },
    { "remove_all_mocks_outside_scope", [] { DI::removeAllMocks(); },
        "DI::removeAllMocks is available only inside DI::withMocks" },
    { "main_thread_singleton_first_resolved_on_worker", [] { resolveOnWorker<std::shared_ptr<Store>>(store); },
        "Store must be first resolved on the main thread" },
    { "main_thread_singleton_inside_singleton_on_worker", [] { resolveOnWorker<std::shared_ptr<Engine>>(storeUser); },
        "Store must be first resolved on the main thread" },
};

class DIDeathTest : public testing::TestWithParam<FatalCase> { };

TEST_P(DIDeathTest, Stops)
{
    // The action runs in a child process, so neither the stop nor its state changes reach the
    // other tests. The text is matched as a pattern within the child's error output, and the final
    // newline rejects a message that goes on further.
    EXPECT_DEATH(GetParam().action(), std::string("Fatal error: ") + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Misuse, DIDeathTest, testing::ValuesIn(kFatalCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanDI
