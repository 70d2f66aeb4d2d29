/*
 * Builds a real tree of files, links and a pipe in a temporary folder for each test and checks
 * what WorkspaceImpl::directorySize reports about it: bytes, entries and whether it stopped early.
 * Calls go through walk(), which turns a relative name into a path in that folder and uses the
 * default limits unless the test gives its own. Two derived fixtures run the same tree through
 * tables, one of limits and one of roots that must be refused. The expected totals are constants
 * tied to the tree in SetUp, so a change to one needs a change to the other.
 */
#include "WorkspaceTestSupport.h"

#include <Platform/WorkspaceImpl.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <vector>

using namespace Platform;

namespace {

// A copied folder with hidden files, nested and empty folders, links that
// loop back into it and links that lead to large things outside it:
//
//   folder/a.txt                 10
//   folder/.hidden               20
//   folder/sub/b.bin            300
//   folder/sub/deeper/c        4000
//   folder/sub/empty/
//   folder/loop -> .                 (loops to the folder itself)
//   folder/sub/up -> ..              (loops to the folder itself)
//   folder/big -> ../outside/big.bin (3 GiB, outside: not counted)
//   folder/elsewhere -> ../outside   (a folder outside: not entered)
//   folder/pipe
class DirectoryWalkTest : public testing::Test {
protected:
    // Comes to 4330. Following the link to the 3 GiB file even once would add 3221225472, so a
    // followed link can't be missed.
    static constexpr std::int64_t kFolderBytes = 10 + 20 + 300 + 4000;
    // Links, folders and the pipe count as entries as well as files: six directly in folder
    // (a.txt, .hidden, sub, loop, big, elsewhere, pipe make seven with the pipe), four in sub
    // (b.bin, deeper, empty, up) and c in deeper, 7 + 4 + 1 = 12.
    static constexpr std::int64_t kFolderEntries = 12;

    void SetUp() override
    {
        makeFolder(path("outside"));
        writeSparseFile(path("outside/big.bin"), qint64 { 3 } * 1024 * 1024 * 1024);
        writeFile(path("outside/more.bin"), 5000);

        makeFolder(path("folder/sub/deeper"));
        makeFolder(path("folder/sub/empty"));
        writeFile(path("folder/a.txt"), 10);
        writeFile(path("folder/.hidden"), 20);
        writeFile(path("folder/sub/b.bin"), 300);
        writeFile(path("folder/sub/deeper/c"), 4000);
        // The first argument is the link's text, which the system resolves from the folder holding
        // the link, not from the working directory.
        makeLink(QStringLiteral("."), path("folder/loop"));
        makeLink(QStringLiteral(".."), path("folder/sub/up"));
        makeLink(QStringLiteral("../outside/big.bin"), path("folder/big"));
        makeLink(QStringLiteral("../outside"), path("folder/elsewhere"));
        // A pipe adds an entry but no bytes. Opening one for reading normally blocks until a
        // writer comes, so a walk that opened files to measure them could hang here.
        ASSERT_EQ(mkfifo(QFile::encodeName(path("folder/pipe")).constData(), 0600), 0);
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    Result<DirectorySize> walk(const QString& relative, const DirectoryWalkLimits& limits = {}) const
    {
        return m_workspace.directorySize(path(relative), limits);
    }

    QTemporaryDir m_dir;
    WorkspaceImpl m_workspace;
};

TEST_F(DirectoryWalkTest, CountsRegularFilesEverywhereAndFollowsNoLink)
{
    const Result<DirectorySize> size = walk("folder");
    ASSERT_TRUE(size.hasValue()) << size.error().message;
    EXPECT_EQ(*size, (DirectorySize { kFolderBytes, kFolderEntries, false }));
}

// The folder the caller names may itself be a link; what lies inside is not
// followed any further.
TEST_F(DirectoryWalkTest, NamedFolderMayBeALink)
{
    makeLink(QStringLiteral("folder"), path("link-to-folder"));
    const Result<DirectorySize> size = walk("link-to-folder");
    ASSERT_TRUE(size.hasValue()) << size.error().message;
    EXPECT_EQ(size->bytes, kFolderBytes);
    EXPECT_FALSE(size->isCutShort);
}

TEST_F(DirectoryWalkTest, EmptyFolderIsCompleteEvenWithNoAllowance)
{
    // The three limits are entries, time and depth. With all of them at zero the result is still
    // complete, because nothing was left out: a limit matters only once there is an entry to
    // count.
    const Result<DirectorySize> size = walk("folder/sub/empty", { 0, std::chrono::milliseconds(0), 0 });
    ASSERT_TRUE(size.hasValue()) << size.error().message;
    EXPECT_EQ(*size, (DirectorySize { 0, 0, false }));
}

struct CapCase {
    const char* name;
    DirectoryWalkLimits limits;
    bool isCutShort;
    std::int64_t entryCount;
};

// GoogleTest finds this by overload and prints the row's name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const CapCase& row, std::ostream* os) { *os << row.name; }

constexpr std::chrono::milliseconds kNoTime { 0 };
constexpr std::chrono::milliseconds kAmpleTime { 60'000 };

// The tree has 12 entries, so caps of 12 and 11 pin the boundary: reaching the cap exactly is
// complete, and one entry left over is cut short. With depth 1 the walk enters sub and counts
// deeper as an entry, but not c inside it, which gives 11.
const CapCase kCapCases[] = {
    { "entry_cap_equal_to_entries_is_complete", { 12, kAmpleTime, 128 }, false, 12 },
    { "entry_cap_one_short_is_cut_short", { 11, kAmpleTime, 128 }, true, 11 },
    { "entry_cap_zero_is_cut_short", { 0, kAmpleTime, 128 }, true, 0 },
    { "no_time_is_cut_short_at_first_entry", { 1'000, kNoTime, 128 }, true, 0 },
    // sub/deeper is two levels down; its file goes uncounted.
    { "depth_one_stays_out_of_deeper", { 1'000, kAmpleTime, 1 }, true, 11 },
    { "depth_two_reaches_everything", { 1'000, kAmpleTime, 2 }, false, 12 },
};

class DirectoryWalkCapTest : public DirectoryWalkTest, public testing::WithParamInterface<CapCase> {};

TEST_P(DirectoryWalkCapTest, ReportsWhetherCutShort)
{
    const CapCase& cap = GetParam();
    const Result<DirectorySize> size = walk("folder", cap.limits);
    ASSERT_TRUE(size.hasValue()) << size.error().message;
    EXPECT_EQ(size->isCutShort, cap.isCutShort);
    EXPECT_EQ(size->entryCount, cap.entryCount);
    // The order in which a folder lists its entries is not fixed, so a cap of 11 may drop the
    // 4000-byte file or a link of no bytes. Only an upper bound holds for a cut-short walk.
    if (cap.isCutShort)
        EXPECT_LE(size->bytes, kFolderBytes);
    else
        EXPECT_EQ(size->bytes, kFolderBytes);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the name field of each row.
INSTANTIATE_TEST_SUITE_P(Limits, DirectoryWalkCapTest, testing::ValuesIn(kCapCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DirectoryWalkTest, DepthCapCountsWhatLiesAboveIt)
{
    const Result<DirectorySize> size = walk("folder", { 1'000, kAmpleTime, 1 });
    ASSERT_TRUE(size.hasValue()) << size.error().message;
    // Here the bytes are exact, unlike under an entry cap: the depth limit leaves out just c, so
    // 4330 - 4000 = 330 remain whatever the listing order.
    EXPECT_EQ(size->bytes, kFolderBytes - 4000);
}

struct RootCase {
    const char* name;
    QString path;
    WorkspaceErrorCode error;
};

void PrintTo(const RootCase& row, std::ostream* os) { *os << row.name; }

// A path below a regular file counts as not found, while a root that exists but is no folder gets
// NotADirectory. The NUL row is joined from pieces because a plain C string would end at the NUL
// and name the existing folder.
const RootCase kRootCases[] = {
    { "missing", "absent", WorkspaceErrorCode::NotFound },
    { "regular_file", "folder/a.txt", WorkspaceErrorCode::NotADirectory },
    { "link_to_file", "folder/big", WorkspaceErrorCode::NotADirectory },
    { "pipe", "folder/pipe", WorkspaceErrorCode::NotADirectory },
    { "below_a_file", "folder/a.txt/x", WorkspaceErrorCode::NotFound },
    { "nul_names_nothing", QStringLiteral("folder") + QChar(u'\0') + QStringLiteral("x"), WorkspaceErrorCode::NotFound },
};

class DirectoryWalkRootTest : public DirectoryWalkTest, public testing::WithParamInterface<RootCase> {};

TEST_P(DirectoryWalkRootTest, FailsWithoutAFolder)
{
    EXPECT_TRUE(answers(walk(GetParam().path), Answer<DirectorySize>(GetParam().error)));
}

INSTANTIATE_TEST_SUITE_P(Roots, DirectoryWalkRootTest, testing::ValuesIn(kRootCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DirectoryWalkTest, UnreadableSubfolderIsSkippedAndTheWalkGoesOn)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const QByteArray sub = QFile::encodeName(path("folder/sub"));
    ASSERT_EQ(chmod(sub.constData(), 0), 0);
    const Result<DirectorySize> size = walk("folder");
    // Restored before the assertions, since a failing ASSERT returns at once and would leave a
    // folder that the temporary directory can't empty.
    chmod(sub.constData(), 0700);

    ASSERT_TRUE(size.hasValue()) << size.error().message;
    EXPECT_EQ(size->bytes, 10 + 20);
    EXPECT_FALSE(size->isCutShort);
}

TEST_F(DirectoryWalkTest, UnreadableNamedFolderFails)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const QByteArray folder = QFile::encodeName(path("folder"));
    ASSERT_EQ(chmod(folder.constData(), 0), 0);
    const Result<DirectorySize> size = walk("folder");
    chmod(folder.constData(), 0700);

    // The named folder has nothing to fall back on, so it yields an error where an unreadable
    // subfolder is merely passed over.
    EXPECT_TRUE(answers(size, Answer<DirectorySize>(WorkspaceErrorCode::Unreadable)));
}

// The walk is meant for worker queues: several at once share nothing.
TEST_F(DirectoryWalkTest, WalksOnSeveralThreadsAtOnce)
{
    std::vector<std::future<Result<DirectorySize>>> walks;
    // The async policy forces a thread for each walk instead of a deferred call. Futures made this
    // way wait in their destructors, so an early return from the loop below can't leave a thread
    // using the fixture after it is gone.
    for (int i = 0; i < 8; ++i)
        walks.push_back(std::async(std::launch::async, [this] { return walk("folder"); }));
    for (auto& pending : walks) {
        const Result<DirectorySize> size = pending.get();
        ASSERT_TRUE(size.hasValue()) << size.error().message;
        EXPECT_EQ(*size, (DirectorySize { kFolderBytes, kFolderEntries, false }));
    }
}

// A wide folder stops at the cap rather than reading on.
TEST_F(DirectoryWalkTest, WideFolderStopsAtTheCap)
{
    makeFolder(path("wide"));
    for (int i = 0; i < 500; ++i)
        writeFile(path(QStringLiteral("wide/%1").arg(i)), 1);
    const Result<DirectorySize> size = walk("wide", { 100, kAmpleTime, 128 });
    ASSERT_TRUE(size.hasValue()) << size.error().message;
    // Each file holds one byte, so bytes equal entries at 100 whichever hundred files are listed
    // first.
    EXPECT_EQ(*size, (DirectorySize { 100, 100, true }));
}

} // namespace
