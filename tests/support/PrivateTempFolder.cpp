#include "PrivateTempFolder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

namespace {

std::string& folderToRemove()
{
    static std::string path;
    return path;
}

// Runs after everything registered to run at exit later than it: a test's
// server stopped at exit (the PostgreSQL test cluster) finds its folder still
// there.
void removeFolder()
{
    if (folderToRemove().empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folderToRemove(), ignored);
}

bool isDeathTestChild(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strncmp(argv[index], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    }
    return false;
}

} // namespace

void usePrivateTempFolder(int argc, char** argv)
{
    if (isDeathTestChild(argc, argv))
        return;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolvan-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return; // tests then use the shared folder, as they would without us
    // Tests that run a server as another user (PostgreSQL refuses to run as
    // root) must reach their folders inside; nobody else can list it.
    ::chmod(pattern.c_str(), 0711);
    // What test processes of one run share on purpose (the PostgreSQL
    // cluster template) stays in the folder they all started with.
    ::setenv("TOLVAN_TEST_SHARED_TMPDIR", base && *base ? base : "/tmp", 0);
    ::setenv("TMPDIR", pattern.c_str(), 1);
    folderToRemove() = pattern;
    std::atexit(removeFolder);
}
