/*
 * Checks that one process at a time can hold a store, using a real second process. HolderProcess
 * starts this test binary again, filtered to the StoreHolderProcess case, and passes the store's
 * path in the environment. Two pipes join them: the helper reports "held" or "refused" on its
 * output, and closing its input tells it to let go. Waiting for that report, and later for the
 * helper's exit, puts the steps in order without sleeps.
 */
#include "TestModel.h"

#include "MainLoop.h"

#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentStore.h>
#include <Platform/StoreLock.h>

#include <QFile>

#include <gmock/gmock.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace Platform;
using namespace TestModel;
namespace fs = std::filesystem;

// Also serves as the switch for the helper case: in an ordinary run the variable is unset and the
// case skips itself.
constexpr const char* kHolderVariable = "TOLVAN_TEST_STORE_HOLDER";

// Not a test of its own: the body of the second process the tests below
// start (this binary again, filtered to this case). It opens the store named
// in the environment, says so, and holds it until its input closes.
TEST(StoreHolderProcess, HoldsTheStoreUntilItsInputCloses)
{
    const char* path = std::getenv(kHolderVariable);
    if (!path)
        GTEST_SKIP() << "runs only as the helper process of StoreLockTest";
    auto model = makeModel();
    ASSERT_TRUE(model->finalize());
    auto opened = PersistentContainer::open(model, path);
    if (!opened) {
        std::printf("refused %d\n", opened.error().code());
        std::fflush(stdout);
        return;
    }
    std::printf("held\n");
    // Output to a pipe is buffered in full. Without the flush the parent would wait for this line
    // while the helper waits for its input to close, and neither would go on.
    std::fflush(stdout);
    char byte = 0;
    // The bytes read are ignored; read returns 0 once no write end of the pipe is open, and an
    // error ends the loop as well.
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    opened->reset();
    Platform::drainMainQueue();
}

// The helper process over pipes.
class HolderProcess {
public:
    explicit HolderProcess(const fs::path& store)
    {
        int input[2];
        int output[2];
        EXPECT_EQ(::pipe(input), 0);
        EXPECT_EQ(::pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // The helper must not keep its own copy of the input's write end. If it did, its read
        // would never reach the end of input, and finish() would wait forever.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        std::vector<std::string> environment { std::string(kHolderVariable) + "=" + store.string() };
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        // The pointers are taken only once all strings are in place, since a growing vector moves
        // its strings and would leave earlier pointers dangling.
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=StoreHolderProcess.*";
        char* argv[] = { self.data(), filter.data(), nullptr };
        EXPECT_EQ(::posix_spawn(&m_pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
        // After the spawn the parent gives up the helper's two pipe ends. With output[1] still
        // open here, status() would hang instead of returning "ended" when the helper dies early.
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = ::fdopen(output[0], "r");
    }

    ~HolderProcess() { finish(); }

    // The first line the holder says about the store ("held" or "refused <code>").
    std::string status()
    {
        char line[4096];
        // Skips the lines gtest itself prints first, and blocks until the helper reports or its
        // output ends.
        while (std::fgets(line, sizeof line, m_output)) {
            std::string text(line);
            if (text.starts_with("held") || text.starts_with("refused"))
                return text.substr(0, text.find('\n'));
        }
        return "ended";
    }

    // Closes the input, waits for the exit, then closes the output; a helper still printing
    // gtest's result lines to a pipe without a reader would be killed by SIGPIPE. Each step resets
    // its field, so the destructor can call this again after a test has.
    void finish()
    {
        if (m_input >= 0) {
            ::close(m_input);
            m_input = -1;
        }
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_output) {
            std::fclose(m_output);
            m_output = nullptr;
        }
    }

private:
    pid_t m_pid { -1 };
    int m_input { -1 };
    FILE* m_output { nullptr };
};

class StoreLockTest : public StoreTest { };

// While another process holds the store, opening it is refused as "in use"
// and nothing of the store is touched: its clean-up would delete the content
// of a save in progress.
TEST_F(StoreLockTest, SecondProcessIsRefusedAndTouchesNothing)
{
    // The fixture's own container holds the store, and the helper would be refused until it is
    // gone.
    container.reset();
    Platform::drainMainQueue();
    HolderProcess holder(storeFile());
    ASSERT_EQ(holder.status(), "held");

    const fs::path external = storeFile().string() + "-external";
    fs::create_directories(external);
    // No saved record refers to this file, as with content written before its save commits. It is
    // created after the holder has reported, so the holder's own opening cannot be what removes
    // it.
    const fs::path inFlight = external / std::string(64, 'c');
    {
        QFile file(QString::fromStdString(inFlight.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto refused = PersistentContainer::open(model, storeFile());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(hasCode(refused.error(), ObjectStoreErrorCode::StoreInUse)) << refused.error().message;
    EXPECT_THAT(refused.error().message, testing::HasSubstr("in use by another process"));
    EXPECT_TRUE(fs::exists(inFlight));

    // Returns only after the helper has exited, so the next open does not race with its release of
    // the lock.
    holder.finish();
    auto opened = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(opened) << "free once the holder ended: " << opened.error().message;
    container = std::move(*opened);
}

TEST_F(StoreLockTest, HolderIsRefusedWhileThisProcessHoldsTheStore)
{
    HolderProcess holder(storeFile());
    EXPECT_EQ(holder.status(), "refused " + std::to_string(static_cast<int>(ObjectStoreErrorCode::StoreInUse)));
}

TEST_F(StoreLockTest, OneProcessSharesItsLockAndKeepsItPrivate)
{
    auto first = StoreLock::acquire(storeFile());
    auto second = StoreLock::acquire(storeFile());
    ASSERT_TRUE(first && second);
    // Both results point to one lock object, so a second acquire in the same process is no
    // conflict.
    EXPECT_EQ(first->get(), second->get());
    struct stat info { };
    ASSERT_EQ(::stat((*first)->lockFile().c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

} // namespace
