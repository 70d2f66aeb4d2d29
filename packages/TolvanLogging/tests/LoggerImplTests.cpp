/*
 * Checks the logger's filtering, output order, verbatim messages, reentrant use and behaviour
 * under many threads. Some tests write through the system log output and read the entries back
 * from a capturing sink; the others keep messages in memory with RecordingOutput. A log call
 * returns only after its outputs have written, so the tests can assert straight after logging,
 * without waiting.
 */
#include <TolvanLogging/LoggerImpl.h>
#include <TolvanLogging/OSLogOutput.h>

#include <CapturingLogSink.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace TolvanLogging {
namespace {

using Platform::LogEntry;
using Platform::LogType;

// Records what it is given and notices two writes overlapping.
class RecordingOutput final : public LogOutput {
public:
    // The journal is borrowed, may be null and must outlive the output. Outputs that share one
    // show the order between them, which their separate message lists cannot.
    explicit RecordingOutput(std::string name, std::vector<std::string>* journal = nullptr)
        : m_name(std::move(name))
        , m_journal(journal)
    {
    }

    std::vector<std::string> messages() const
    {
        // The copy is made under the lock, so the caller's list does not change if more writes
        // follow.
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    bool sawOverlap() const { return m_sawOverlap; }

    // LogOutput
    void write(LogLevel, std::string_view, std::string_view message) override
    {
        // exchange returns the old value, so true means another write has started and not
        // finished. This comes before the lock is taken; behind the lock, two writes could never
        // be seen to overlap.
        if (m_writing.exchange(true))
            m_sawOverlap = true;
        {
            std::lock_guard lock(m_mutex);
            m_messages.emplace_back(message);
            if (m_journal)
                m_journal->push_back(m_name + ":" + std::string(message));
        }
        m_writing = false;
    }

private:
    std::string m_name;
    std::vector<std::string>* m_journal;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::atomic<bool> m_writing { false };
    std::atomic<bool> m_sawOverlap { false };
};

TEST(LoggerImplTest, AtMinimumInfoDebugIsDroppedAndOthersWriteTheirSystemTypes)
{
    Platform::CapturingLogSink sink;
    LoggerImpl logger("ItemBuilder", LogLevel::info, { std::make_shared<OSLogOutput>() });

    logger.debug("d");
    logger.info("i");
    logger.warning("w");
    logger.error("e");

    // Four calls give three entries: debug (0) is below the minimum info (1) and never reaches the
    // output.
    EXPECT_EQ(sink.entries(), (std::vector<LogEntry> {
                                  { "ItemBuilder", "ItemBuilder", LogType::Info, "i" },
                                  { "ItemBuilder", "ItemBuilder", LogType::Error, "w" },
                                  { "ItemBuilder", "ItemBuilder", LogType::Fault, "e" },
                              }));
}

struct MinimumCase {
    const char* name;
    LogLevel minimum;
    std::vector<std::string> written;
};

void PrintTo(const MinimumCase& row, std::ostream* out) { *out << row.name; }

// Each row lists the messages that pass, in call order. With minimum warning (2), debug (0) and
// info (1) are dropped and two remain.
const MinimumCase kMinimumCases[] = {
    { "debug", LogLevel::debug, { "debug", "info", "warning", "error" } },
    { "info", LogLevel::info, { "info", "warning", "error" } },
    { "warning", LogLevel::warning, { "warning", "error" } },
    { "error", LogLevel::error, { "error" } },
};

class LoggerImplMinimumTest : public testing::TestWithParam<MinimumCase> { };

TEST_P(LoggerImplMinimumTest, WritesOnlyLevelsAtOrAboveTheMinimum)
{
    auto output = std::make_shared<RecordingOutput>("out");
    LoggerImpl logger("Source", GetParam().minimum, { output });

    logger.debug("debug");
    logger.info("info");
    logger.warning("warning");
    logger.error("error");

    EXPECT_EQ(output->messages(), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerImplMinimumTest, testing::ValuesIn(kMinimumCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LoggerImplTest, WritesToEveryOutputInListOrderBeforeReturning)
{
    std::vector<std::string> journal;
    LoggerImpl logger("Source", LogLevel::debug,
        { std::make_shared<RecordingOutput>("first", &journal), std::make_shared<RecordingOutput>("second", &journal) });

    logger.info("one");
    // Read without any wait, so this checks both the list order and that both outputs had finished
    // when info returned.
    EXPECT_EQ(journal, (std::vector<std::string> { "first:one", "second:one" }));
}

TEST(LoggerImplTest, FormatCharactersAreWrittenVerbatim)
{
    Platform::CapturingLogSink sink;
    LoggerImpl logger("Source", LogLevel::debug, { std::make_shared<OSLogOutput>() });

    // Read as a format, this text would ask for arguments nobody passed; it must come out
    // unchanged.
    logger.error("%s %d %n %{public}s 100%");
    EXPECT_EQ(sink.messages(), std::vector<std::string> { "%s %d %n %{public}s 100%" });
}

// An output that logs through another logger while it writes, as an output
// built on services that log would.
class ReentrantOutput final : public LogOutput {
public:
    explicit ReentrantOutput(std::shared_ptr<Logger> inner)
        : m_inner(std::move(inner))
    {
    }
    void write(LogLevel, std::string_view, std::string_view message) override
    {
        // Runs on the logging queue, inside the outer logger's sync block, so this call enters the
        // queue a second time. If it waited for the queue to become free, it would wait for
        // itself.
        m_inner->info(std::string("inner:") + std::string(message));
    }

private:
    std::shared_ptr<Logger> m_inner;
};

TEST(LoggerImplTest, LoggingFromInsideAnOutputDoesNotWaitForItself)
{
    auto recorded = std::make_shared<RecordingOutput>("out");
    auto inner = std::make_shared<LoggerImpl>("Inner", LogLevel::debug, std::vector<std::shared_ptr<LogOutput>> { recorded });
    LoggerImpl outer("Outer", LogLevel::debug, { std::make_shared<ReentrantOutput>(inner) });

    outer.info("hello");
    // The outer message "hello" reaches the inner logger as "inner:hello"; getting here at all
    // shows that the nested call did not block.
    EXPECT_EQ(recorded->messages(), std::vector<std::string> { "inner:hello" });
}

TEST(LoggerImplTest, ManyThreadsKeepTheirOwnOrderAndNeverWriteAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kMessages = 200;
    auto output = std::make_shared<RecordingOutput>("out");
    // The count must equal the number of threads that arrive; were it larger, they would all wait
    // forever.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The locals captured by
        // reference stay alive because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            // Each thread has its own logger, as each type has its own.
            LoggerImpl logger("Thread" + std::to_string(t), LogLevel::debug, { output });
            // Holds each thread until all have built their loggers, so that their logging competes
            // for the queue.
            start.arrive_and_wait();
            for (int i = 0; i < kMessages; ++i)
                logger.info(std::to_string(t) + ":" + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();

    const auto messages = output->messages();
    ASSERT_EQ(messages.size(), std::size_t(kThreads * kMessages));
    // The index expected next from each thread, 0 for one not seen yet. Threads may interleave, so
    // 0:0, 1:0, 0:1 passes, but 0:1 ahead of 0:0 fails.
    std::map<int, int> next;
    for (const auto& message : messages) {
        const auto colon = message.find(':');
        const int thread = std::stoi(message.substr(0, colon));
        const int index = std::stoi(message.substr(colon + 1));
        EXPECT_EQ(index, next[thread]) << "thread " << thread;
        // Continues from the index just seen, so one gap is reported once and not again for each
        // later message.
        next[thread] = index + 1;
    }
    EXPECT_FALSE(output->sawOverlap());
}

} // namespace
} // namespace TolvanLogging
