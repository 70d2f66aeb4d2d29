/*
 * Runs the same checks against WorkspaceImpl and FakeWorkspace, so that the fake can't drift from
 * the real answers unnoticed. SetUp describes one layout twice, on disk and to the fake under the
 * same absolute paths, and expectBoth passes each workspace in turn to a check through the
 * Workspace interface. The FakeWorkspaceTest cases at the end cover what only the fake offers:
 * setting the front application and the menu bar owner, and recording directory walks.
 */
#include "WorkspaceTestSupport.h"

#include <FakeWorkspace.h>
#include <Platform/WorkspaceImpl.h>

#include <QTemporaryDir>

using namespace Platform;

namespace {

// Code tested against the fake must meet the same answers from the real
// workspace, so the two are held to one table: the same layout on disk and
// declared to the fake.
class FakeWorkspaceContractTest : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(path("file"), 7);
        makeFolder(path("folder/sub"));
        writeFile(path("folder/sub/inner"), 30);

        m_fake.addFile(path("file"), 7);
        // Must match what a real walk finds on disk: 30 bytes from inner, and two entries, sub and
        // inner.
        m_fake.addDirectory(path("folder"), { 30, 2, false });
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // The check must return void if it uses ASSERT macros. A failing ASSERT leaves only the check
    // itself, so the fake is still tested after the real workspace has failed, and the trace tells
    // which of the two was at fault.
    template<typename Check>
    void expectBoth(Check check)
    {
        {
            SCOPED_TRACE("real");
            check(static_cast<const Workspace&>(m_real));
        }
        {
            SCOPED_TRACE("fake");
            check(static_cast<const Workspace&>(m_fake));
        }
    }

    QTemporaryDir m_dir;
    WorkspaceImpl m_real;
    FakeWorkspace m_fake;
};

TEST_F(FakeWorkspaceContractTest, FileAnswers)
{
    expectBoth([&](const Workspace& workspace) {
        EXPECT_TRUE(answers(workspace.fileKind(path("file")), Answer<FileKind>(FileKind::File)));
        EXPECT_TRUE(answers(workspace.fileSize(path("file")), Answer<std::int64_t>(std::int64_t { 7 })));
        EXPECT_TRUE(answers(workspace.directorySize(path("file"), {}),
            Answer<DirectorySize>(WorkspaceErrorCode::NotADirectory)));
    });
}

TEST_F(FakeWorkspaceContractTest, FolderAnswers)
{
    expectBoth([&](const Workspace& workspace) {
        EXPECT_TRUE(answers(workspace.fileKind(path("folder")), Answer<FileKind>(FileKind::Directory)));
        EXPECT_TRUE(answers(workspace.fileSize(path("folder")), Answer<std::int64_t>(WorkspaceErrorCode::IsADirectory)));
        EXPECT_TRUE(answers(workspace.directorySize(path("folder"), {}), Answer<DirectorySize>(DirectorySize { 30, 2, false })));
    });
}

TEST_F(FakeWorkspaceContractTest, MissingAnswers)
{
    expectBoth([&](const Workspace& workspace) {
        EXPECT_TRUE(answers(workspace.fileKind(path("absent")), Answer<FileKind>(FileKind::Missing)));
        EXPECT_TRUE(answers(workspace.fileSize(path("absent")), Answer<std::int64_t>(WorkspaceErrorCode::NotFound)));
        EXPECT_TRUE(answers(workspace.directorySize(path("absent"), {}),
            Answer<DirectorySize>(WorkspaceErrorCode::NotFound)));
    });
}

TEST_F(FakeWorkspaceContractTest, IconSizes)
{
    expectBoth([&](const Workspace& workspace) {
        // A missing path still gets an icon. Only the size is compared, as the picture itself is
        // not part of what the two must share.
        for (const QString& name : { QStringLiteral("file"), QStringLiteral("folder"), QStringLiteral("absent") }) {
            const Result<QImage> icon = workspace.fileIcon(path(name), QSize(40, 30));
            ASSERT_TRUE(icon.hasValue());
            EXPECT_EQ(icon->size(), QSize(40, 30));
        }
        EXPECT_TRUE(answers(workspace.fileIcon(path("file"), QSize(0, 0)), Answer<QImage>(WorkspaceErrorCode::InvalidSize)));
    });
}

// A machine without an X display (a server, a test run) has no front
// application; asking must neither fail nor hang.
TEST_F(FakeWorkspaceContractTest, NoFrontApplicationWithoutDisplay)
{
    // The environment belongs to the whole process, so the value is put back for tests that run
    // later. If there was none, the variable simply stays unset.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    expectBoth([&](const Workspace& workspace) { EXPECT_EQ(workspace.frontApplication(), std::nullopt); });
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

TEST(FakeWorkspaceTest, FrontApplicationIsTheOneSet)
{
    FakeWorkspace workspace;
    RunningApplication application { QStringLiteral("org.example.App"), QStringLiteral("App"), QImage(), 42, {} };
    workspace.setFrontApplication(application);
    EXPECT_EQ(workspace.frontApplication(), application);
    // Setting nullopt clears the earlier application instead of leaving it in place.
    workspace.setFrontApplication(std::nullopt);
    EXPECT_EQ(workspace.frontApplication(), std::nullopt);
}

TEST(FakeWorkspaceTest, PublishesTheFrontApplicationAndKeepsTheMenuBarOwnerApart)
{
    FakeWorkspace workspace;
    const RunningApplication notes = FakeWorkspace::application(QStringLiteral("org.example.Notes"));
    std::vector<std::optional<RunningApplication>> seen;
    auto subscription = workspace.frontApplicationPublisher().sink(
        [&](const std::optional<RunningApplication>& front) { seen.push_back(front); });
    workspace.setFrontApplication(notes);
    // A new subscriber first receives the current value, here nullopt, and then the change, so one
    // call to the setter gives two values.
    EXPECT_EQ(seen, (std::vector<std::optional<RunningApplication>> { std::nullopt, notes }));
    // Setting the front application leaves the menu bar owner untouched, so it has to be set by
    // itself.
    EXPECT_EQ(workspace.menuBarOwningApplication(), std::nullopt);
    workspace.setMenuBarOwningApplication(notes);
    EXPECT_EQ(workspace.menuBarOwningApplication(), notes);
}

TEST(FakeWorkspaceTest, RecordsWalksAndTheirLimits)
{
    FakeWorkspace workspace;
    workspace.addDirectory(QStringLiteral("/f"));
    // Three different numbers, so a mix-up between fields would show in the comparison below.
    const DirectoryWalkLimits limits { 5, std::chrono::milliseconds(10), 3 };
    EXPECT_TRUE(workspace.directorySize(QStringLiteral("/f"), limits).hasValue());
    EXPECT_EQ(workspace.directorySizeCallCount(), 1);
    EXPECT_EQ(workspace.lastDirectoryWalkLimits(), limits);
}

} // namespace
