/*
 * Exercises the store against real files below a temporary directory. What one instance writes is
 * checked through a second instance or by parsing the file, so the first one's memory cannot stand
 * in for the disk. Damaged files are put in place before a store is constructed, because loading
 * and moving aside happen in the constructor. Tests that read the file afterwards either let the
 * store go out of scope or call synchronize() first, or poll for the change. The captured log
 * shows whether trouble was reported and that ordinary use stays silent.
 */
#include "DefaultsTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <CapturingLogSink.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Platform;
using namespace DefaultsTest;
namespace fs = std::filesystem;

namespace {

class UserDefaultsFileTest : public testing::Test {
protected:
    // Neither "config" nor the folder below it is created here, so a store that saves has to make
    // both.
    fs::path folder() const { return fs::path(m_temporary.path().toStdString()) / "config" / "Tolvan"; }
    fs::path file() const { return folder() / "defaults.json"; }

    // The folder must exist by now, since iterating a missing directory throws. The prefix leaves
    // out the live defaults.json, and the names come back sorted.
    std::vector<std::string> asideFiles() const
    {
        std::vector<std::string> names;
        for (const auto& name : fileNames(folder())) {
            if (name.starts_with("defaults.json.corrupt-"))
                names.push_back(name);
        }
        return names;
    }

    // Subsystem, category, level and fragment must all match in one and the same entry; the
    // fragment may stand anywhere in the message.
    bool hasErrorLog(std::string_view fragment) const
    {
        for (const auto& entry : m_log.entries()) {
            if (entry.subsystem == "UserDefaults" && entry.category == "UserDefaults"
                && entry.type == LogType::Error && entry.message.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    // The directory is deleted with the fixture. Stores are locals of the test bodies and so are
    // destroyed earlier, while the folder and the log still exist.
    QTemporaryDir m_temporary;
    CapturingLogSink m_log;
};

// Round trip through the file -------------------------------------------------

struct RoundTripCase {
    const char* name;
    DefaultsValue value;
};

void PrintTo(const RoundTripCase& row, std::ostream* os) { *os << row.name; }

DefaultsDate dateWithNanoseconds()
{
    // This is 1,700,000,000 seconds and 123,456,789 nanoseconds. A double at this size can
    // represent only multiples of 256, so a detour through floating point would change the last
    // digits and fail the test.
    return DefaultsDate(std::chrono::nanoseconds(1'700'000'000'123'456'789));
}

// Many rows sit next to a value they could be confused with: 1.0 beside the integers, -0.0 beside
// zero, empty bytes beside empty text, and a map that looks like a tagged date. binary_bytes gives
// its length of 6 explicitly because its first byte is zero and would end a C string.
const RoundTripCase kRoundTripCases[] = {
    { "text", "Grüße ✓ 😀" },
    { "empty_text", "" },
    { "integer_zero", 0 },
    { "integer_negative", -42 },
    { "integer_max", std::numeric_limits<std::int64_t>::max() },
    { "integer_min", std::numeric_limits<std::int64_t>::min() },
    { "double_half", 0.5 },
    { "double_one_stays_a_double", 1.0 },
    { "double_negative_zero", -0.0 },
    { "double_smallest_subnormal", std::numeric_limits<double>::denorm_min() },
    { "double_largest", std::numeric_limits<double>::max() },
    { "double_nan", std::numeric_limits<double>::quiet_NaN() },
    { "double_infinity", std::numeric_limits<double>::infinity() },
    { "boolean_true", true },
    { "boolean_false", false },
    { "empty_bytes", QByteArray() },
    { "binary_bytes", QByteArray("\x00\x01\xfe\xff{\"", 6) },
    { "date_with_nanoseconds", dateWithNanoseconds() },
    { "date_before_epoch", DefaultsDate(std::chrono::seconds(-86400)) },
    { "empty_array", DefaultsValue::Array {} },
    { "text_array", QStringList { "org.nspasteboard.ConcealedType", "public.html" } },
    { "nested_array", DefaultsValue::Array { 1, 1.0, DefaultsValue::Array { QByteArray("x"), DefaultsValue::Map {} } } },
    { "empty_map", DefaultsValue::Map {} },
    { "nested_map", DefaultsValue::Map { { "keyCode", 9 }, { "inner", DefaultsValue::Map { { "when", dateWithNanoseconds() } } } } },
    { "map_with_type_key", DefaultsValue::Map { { "$type", "date" }, { "value", 3 } } },
};

class UserDefaultsRoundTripTest
    : public UserDefaultsFileTest
    , public testing::WithParamInterface<RoundTripCase> {};

TEST_P(UserDefaultsRoundTripTest, ANewInstanceReadsBackTheSameValue)
{
    {
        // The scope ends before the reader is made. There is no synchronize() here, so destroying
        // the writer has to bring both changes to the disk.
        UserDefaultsImpl writer(file());
        writer.set("key", GetParam().value);
        // A second key shows that a difficult value does not spoil the entries stored with it.
        writer.set("neighbour", "kept");
    }
    UserDefaultsImpl reader(file());

    auto value = reader.value("key");
    ASSERT_TRUE(value.has_value()) << readFile(file());
    expectIdentical(GetParam().value, *value);
    EXPECT_EQ(reader.string("neighbour"), "kept");
    // An empty log means the file was loaded without any value being dropped or the file being
    // moved aside.
    EXPECT_TRUE(m_log.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, UserDefaultsRoundTripTest, testing::ValuesIn(kRoundTripCases),
    [](const auto& row) { return std::string(row.param.name); });

// Files on disk ----------------------------------------------------------------

TEST_F(UserDefaultsFileTest, CreatesPrivateFolderAndFileWhateverTheUmask)
{
    // With a umask of 0 nothing is masked out, so the 0700 and 0600 below have to come from the
    // store's own requests. The umask belongs to the whole process and is put back before the
    // checks, which may fail.
    const mode_t previous = ::umask(0);
    {
        UserDefaultsImpl defaults(file());
        defaults.set("key", 1);
    }
    ::umask(previous);

    EXPECT_EQ(permissions(folder().parent_path()), 0700u);
    EXPECT_EQ(permissions(folder()), 0700u);
    EXPECT_EQ(permissions(file()), 0600u);
}

// Polls until the file holds `expected`, with a deadline only a fault reaches.
bool fileComesToHold(const fs::path& file, const nlohmann::json& expected)
{
    // The steady clock keeps the deadline right even if the system time is changed during the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (nlohmann::json::parse(readFile(file), nullptr, false) != expected) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Keeps the calling thread, and the threads it starts while this lives, on
// one of its cores, beside two busy loops at normal priority: a thread there
// at a low priority gets next to none of the core.
class OneBusyCore {
public:
    OneBusyCore()
    {
        EXPECT_EQ(::sched_getaffinity(0, sizeof(m_previous), &m_previous), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first core this thread is allowed to use. Core 0 may be outside the allowed
        // set, and pinning to it would then fail.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_previous)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        // Pinning comes before the loops start, because a new thread inherits the affinity of the
        // thread that creates it. The loops, and a store constructed later, thus end up on the
        // same core.
        EXPECT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
        for (int loop = 0; loop < 2; ++loop) {
            m_loops.emplace_back([this] {
                // Relaxed order is enough: the flag passes no other data, and the loop just has to
                // see it change eventually.
                while (!m_isStopping.load(std::memory_order_relaxed)) { }
            });
        }
    }
    ~OneBusyCore()
    {
        // The flag must be set before joining, or the loops would spin on and join() would not
        // return.
        m_isStopping = true;
        for (auto& loop : m_loops)
            loop.join();
        ::sched_setaffinity(0, sizeof(m_previous), &m_previous);
    }
    // The running loops hold a pointer to this object and read its flag, so it has to stay where
    // it was constructed.
    OneBusyCore(const OneBusyCore&) = delete;
    OneBusyCore& operator=(const OneBusyCore&) = delete;

private:
    cpu_set_t m_previous;
    std::atomic<bool> m_isStopping { false };
    std::vector<std::thread> m_loops;
};

// A change reaches the disk on the store's own thread without the call
// waiting; synchronize() waits for it.
TEST_F(UserDefaultsFileTest, EveryChangeReachesTheDiskAndNoTemporaryFileRemains)
{
    UserDefaultsImpl defaults(file());

    defaults.set("a", 1);
    EXPECT_TRUE(fileComesToHold(file(), { { "a", 1 } })) << "written without synchronize: " << readFile(file());
    // Two changes in a row, one adding and one removing, so the file must show the state after
    // both and not a mixture with the earlier one.
    defaults.set("b", "x");
    defaults.remove("a");
    defaults.synchronize();
    EXPECT_EQ(nlohmann::json::parse(readFile(file())), nlohmann::json({ { "b", "x" } }));

    EXPECT_EQ(fileNames(folder()), std::vector<std::string> { "defaults.json" });
}

// A change is not held off the disk by a busy machine: the store's writer
// shares its core with busy loops and still writes it, unasked.
TEST_F(UserDefaultsFileTest, AChangeReachesTheDiskWhileItsCoreIsBusy)
{
    // Declared before the store, so that threads the store starts inherit the single core. It is
    // also destroyed after the store, which therefore finishes its work while the loops still run.
    const OneBusyCore busy;
    UserDefaultsImpl defaults(file());

    defaults.set("retention", 30);
    EXPECT_TRUE(fileComesToHold(file(), { { "retention", 30 } })) << readFile(file());
}

TEST_F(UserDefaultsFileTest, InMemoryStoreWritesNothing)
{
    UserDefaultsImpl defaults;
    defaults.set("key", 1);
    EXPECT_EQ(defaults.integer("key"), 1);
    // The listing covers the temporary directory itself, where even an empty "config" folder would
    // show.
    EXPECT_TRUE(fileNames(m_temporary.path().toStdString()).empty());
}

TEST_F(UserDefaultsFileTest, ConcurrentWritersLeaveTheNewestValuesOnDisk)
{
    // Each thread has a key of its own and counts it up from 1 to 40, so the final value of every
    // key is known however the threads interleave. An older snapshot written over a newer one
    // would leave a smaller number on disk.
    constexpr int kThreads = 4;
    constexpr int kWrites = 40;
    {
        UserDefaultsImpl defaults(file());
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&, thread] {
                for (int write = 1; write <= kWrites; ++write)
                    defaults.set(QString("key%1").arg(thread), write);
            });
        }
        // All writers are joined before the scope ends, since the store must not be destroyed
        // while they still use it.
        for (auto& thread : threads)
            thread.join();
    }
    UserDefaultsImpl reader(file());
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(reader.integer(QString("key%1").arg(thread)), kWrites) << thread;
}

// Registration domain -----------------------------------------------------------

TEST_F(UserDefaultsFileTest, RegisteredDefaultIsReadButNeverWritten)
{
    {
        UserDefaultsImpl defaults(file());
        defaults.registerDefaults({ { "registered", QStringList { "a", "b" } }, { "shadowed", false } });
        defaults.set("shadowed", true);
        defaults.set("stored", 1);

        EXPECT_EQ(defaults.stringArray("registered"), (QStringList { "a", "b" }));
        EXPECT_TRUE(defaults.boolean("shadowed"));
    }
    // "shadowed" appears because it was stored, although a default is registered for it too;
    // "registered" must be absent.
    EXPECT_EQ(nlohmann::json::parse(readFile(file())), nlohmann::json({ { "shadowed", true }, { "stored", 1 } }));

    // Registrations live in the instance. This reader has made none, so the key could be found
    // only if it had leaked into the file.
    UserDefaultsImpl reader(file());
    EXPECT_FALSE(reader.value("registered").has_value());
}

TEST_F(UserDefaultsFileTest, RemovingTheStoredValueFallsBackToTheRegisteredOneAndNotifies)
{
    UserDefaultsImpl defaults(file());
    const QStringList registered { "com.example.one", "com.example.two" };
    defaults.registerDefaults({ { "apps", registered } });
    defaults.set("apps", QStringList { "mine" });

    std::vector<std::optional<DefaultsValue>> seen;
    auto observation = defaults.observe("apps", [&](const auto& value) { seen.push_back(value); });
    defaults.remove("apps");

    EXPECT_EQ(defaults.stringArray("apps"), registered);
    ASSERT_EQ(seen.size(), 2u);
    // Observing delivers the current value first, so index 0 holds "mine" and index 1 is what the
    // removal brought back.
    EXPECT_EQ(seen[1], DefaultsValue(registered));
    defaults.synchronize();
    // Removing the last stored value leaves an empty object in the file.
    EXPECT_EQ(nlohmann::json::parse(readFile(file())), nlohmann::json::object());
}

TEST_F(UserDefaultsFileTest, StoredEmptyDataShadowsTheRegisteredValue)
{
    // A cleared shortcut is stored as empty data and must not bring the
    // registered shortcut back, also after a restart.
    {
        UserDefaultsImpl defaults(file());
        defaults.registerDefaults({ { "shortcut", QByteArray("{\"keyCode\":9}") } });
        defaults.set("shortcut", QByteArray());
    }
    UserDefaultsImpl reader(file());
    reader.registerDefaults({ { "shortcut", QByteArray("{\"keyCode\":9}") } });
    // Had the empty value been lost or taken for a missing one, the registered bytes would come
    // back here.
    EXPECT_EQ(reader.data("shortcut"), QByteArray());
}

// Bad files ------------------------------------------------------------------------

struct BadFileCase {
    const char* name;
    // A function builds the text when its row is run, so the large contents do not exist for the
    // whole test program.
    std::string (*contents)();
};

void PrintTo(const BadFileCase& row, std::ostream* os) { *os << row.name; }

// The oversized row is valid JSON whose text alone has kMaxFileSize characters, so the key, quotes
// and braces push it over the limit. In the invalid_utf8 row, c3 opens a two-byte sequence but 28
// is no continuation byte.
const BadFileCase kBadFileCases[] = {
    { "not_json", [] { return std::string("{ \"a\": 1, "); } },
    { "empty", [] { return std::string(); } },
    { "array_at_top", [] { return std::string("[1, 2, 3]"); } },
    { "invalid_utf8", [] { return std::string("{\"a\": \"\xc3\x28\"}"); } },
    { "oversized", [] { return "{\"a\": \"" + std::string(UserDefaultsImpl::kMaxFileSize, 'x') + "\"}"; } },
    { "nested_too_deeply", [] { return "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}"; } },
};

class UserDefaultsBadFileTest
    : public UserDefaultsFileTest
    , public testing::WithParamInterface<BadFileCase> {};

TEST_P(UserDefaultsBadFileTest, IsMovedAsideWithAnErrorAndTheStoreStartsEmpty)
{
    const std::string contents = GetParam().contents();
    writeFile(file(), contents);

    UserDefaultsImpl defaults(file());

    EXPECT_FALSE(defaults.value("a").has_value());
    EXPECT_TRUE(hasErrorLog("moved aside")) << testing::PrintToString(m_log.messages());
    const auto aside = asideFiles();
    // Stops the test here if nothing was moved aside, since the lines below index aside[0].
    ASSERT_EQ(aside.size(), 1u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the contents, which are huge in
    // some rows.
    EXPECT_TRUE(readFile(folder() / aside[0]) == contents);

    // Saving again must not touch the file put aside.
    defaults.set("b", 2);
    defaults.synchronize();
    EXPECT_TRUE(readFile(folder() / aside[0]) == contents);
    EXPECT_EQ(UserDefaultsImpl(file()).integer("b"), 2);
}

INSTANTIATE_TEST_SUITE_P(Files, UserDefaultsBadFileTest, testing::ValuesIn(kBadFileCases),
    [](const auto& row) { return std::string(row.param.name); });

// The time stamp in the name goes down to whole seconds, so both files normally ask for the same
// name and the second needs a suffix. If the second happens to change in between, the check still
// holds.
TEST_F(UserDefaultsFileTest, SecondBadFileInTheSameSecondGetsItsOwnAsideName)
{
    writeFile(file(), "garbage one");
    UserDefaultsImpl first(file());
    writeFile(file(), "garbage two");
    UserDefaultsImpl second(file());

    std::vector<std::string> contents;
    for (const auto& name : asideFiles())
        contents.push_back(readFile(folder() / name));
    // Ordering by content makes the check independent of which file got which name.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string> { "garbage one", "garbage two" }));
}

TEST_F(UserDefaultsFileTest, BadFileThatCannotBeMovedAsideIsNeverOverwritten)
{
    const std::string garbage = "not a defaults file";
    writeFile(file(), garbage);
    // Occupy every name the file could be moved to for the next seconds.
    const auto now = std::chrono::system_clock::now();
    // Names use UTC in the form 20240131T120000Z. For each of five seconds the plain name and the
    // suffixes -2 to -100 are taken, 100 files a second and 500 in all. This must follow the
    // naming used by the store, and the store must be constructed within those five seconds.
    for (int second = 0; second < 5; ++second) {
        const std::time_t time = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(second));
        std::tm parts {};
        ::gmtime_r(&time, &parts);
        char stamp[32] {};
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
        const std::string stem = file().string() + ".corrupt-" + stamp;
        writeFile(stem, "");
        for (int attempt = 2; attempt <= 100; ++attempt)
            writeFile(stem + "-" + std::to_string(attempt), "");
    }

    UserDefaultsImpl defaults(file());
    defaults.set("key", 1);

    // The store keeps working in memory even though the file could not be moved out of the way.
    EXPECT_EQ(defaults.integer("key"), 1);
    EXPECT_TRUE(hasErrorLog("cannot be moved aside"));
    EXPECT_EQ(readFile(file()), garbage);
}

TEST_F(UserDefaultsFileTest, UndecodableValuesAreDroppedTheRestKeptAndTheOriginalCopied)
{
    // "huge" is valid JSON but exceeds the int64 range, and "future" has an unknown tag. Both are
    // lost on load, so the copy is what preserves them.
    const std::string original = R"({"kept": 5, "future": {"$type": "url", "value": "x"}, "huge": 18446744073709551615})";
    writeFile(file(), original);

    UserDefaultsImpl defaults(file());

    EXPECT_EQ(defaults.integer("kept"), 5);
    EXPECT_FALSE(defaults.value("future").has_value());
    EXPECT_FALSE(defaults.value("huge").has_value());
    EXPECT_TRUE(hasErrorLog("\"future\""));
    EXPECT_TRUE(hasErrorLog("\"huge\""));
    ASSERT_EQ(asideFiles().size(), 1u);
    EXPECT_EQ(readFile(folder() / asideFiles()[0]), original);
    // The original got whatever mode the umask left it; the copy must be private regardless.
    EXPECT_EQ(permissions(folder() / asideFiles()[0]), 0600u);
}

TEST_F(UserDefaultsFileTest, MissingFileIsAnEmptyStoreWithoutComplaint)
{
    UserDefaultsImpl defaults(file());
    EXPECT_FALSE(defaults.value("anything").has_value());
    EXPECT_TRUE(m_log.entries().empty());
    // Opening and reading a store creates nothing on disk, not even the folder.
    EXPECT_FALSE(fs::exists(folder()));
}

} // namespace
