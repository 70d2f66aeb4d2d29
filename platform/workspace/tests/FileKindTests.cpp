/*
 * Checks fileKind and fileSize on each kind of path: files, folders, links, a pipe and names that
 * lead nowhere. FileLayout creates them on disk in a temporary folder, and a table gives the
 * expected kind and size for each, run as two separate tests per row. The edge tests after it
 * cover an empty path, a folder without search permission and a size beyond 32 bits.
 */
#include "WorkspaceTestSupport.h"

#include <Platform/WorkspaceImpl.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

// One folder holding every kind of thing a copied path can name.
class FileLayout {
public:
    FileLayout()
    {
        writeFile(path("file.txt"), 5);
        writeFile(path("empty"), 0);
        makeFolder(path("folder"));
        makeLink(QStringLiteral("file.txt"), path("link-to-file"));
        makeLink(QStringLiteral("folder"), path("link-to-folder"));
        makeLink(QStringLiteral("nowhere"), path("dangling"));
        // Each link names the other, so resolving either never ends and the system gives up with
        // an error. The target need not exist when a link is made, which lets the first be created
        // before the second.
        makeLink(QStringLiteral("loop-b"), path("loop-a"));
        makeLink(QStringLiteral("loop-a"), path("loop-b"));
        // EXPECT rather than ASSERT, because ASSERT contains a return statement that a constructor
        // can't use.
        EXPECT_EQ(mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
};

struct Case {
    const char* name;
    QString path; // relative to the layout
    // Holds either a value or an error code, so a row can expect success for the kind and failure
    // for the size, as the folder row does.
    Answer<FileKind> kind;
    Answer<std::int64_t> size;
};

void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

// Built from a QChar because a string literal would be taken to end at the NUL and give an empty
// string.
const QString kNul = QString(QChar(u'\0'));

// Links are judged by what they lead to. File here means anything that exists and is no folder, so
// the pipe counts as one, with size 0.
const Case kCases[] = {
    { "regular_file", "file.txt", FileKind::File, std::int64_t { 5 } },
    { "empty_file", "empty", FileKind::File, std::int64_t { 0 } },
    { "folder", "folder", FileKind::Directory, WorkspaceErrorCode::IsADirectory },
    { "missing", "missing", FileKind::Missing, WorkspaceErrorCode::NotFound },
    { "link_to_file_is_its_target", "link-to-file", FileKind::File, std::int64_t { 5 } },
    { "link_to_folder_is_a_folder", "link-to-folder", FileKind::Directory, WorkspaceErrorCode::IsADirectory },
    { "dangling_link_is_missing", "dangling", FileKind::Missing, WorkspaceErrorCode::NotFound },
    { "link_loop_is_unreadable_not_missing", "loop-a", WorkspaceErrorCode::Unreadable, WorkspaceErrorCode::Unreadable },
    { "pipe_is_a_file", "pipe", FileKind::File, std::int64_t { 0 } },
    { "below_a_file_is_missing", "file.txt/inside", FileKind::Missing, WorkspaceErrorCode::NotFound },
    // Cut at the NUL, the path would name the existing folder.
    { "nul_names_nothing", "folder" + kNul + "/x", FileKind::Missing, WorkspaceErrorCode::NotFound },
};

class FileKindTest : public testing::TestWithParam<Case> {
protected:
    QString path() const { return m_layout.path(GetParam().path); }

    // GoogleTest builds a new fixture for each test, so each row gets a fresh layout for Kind and
    // another for Size.
    FileLayout m_layout;
    WorkspaceImpl m_workspace;
};

TEST_P(FileKindTest, Kind) { EXPECT_TRUE(answers(m_workspace.fileKind(path()), GetParam().kind)); }

TEST_P(FileKindTest, Size) { EXPECT_TRUE(answers(m_workspace.fileSize(path()), GetParam().size)); }

INSTANTIATE_TEST_SUITE_P(Paths, FileKindTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FileKindEdgeTest, EmptyPathIsMissing)
{
    const WorkspaceImpl workspace;
    EXPECT_TRUE(answers(workspace.fileKind(QString()), Answer<FileKind>(FileKind::Missing)));
    EXPECT_TRUE(answers(workspace.fileSize(QString()), Answer<std::int64_t>(WorkspaceErrorCode::NotFound)));
}

// A path that cannot be searched is a failure to look, not proof of absence.
TEST(FileKindEdgeTest, UnsearchableParentIsUnreadable)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root searches every folder";
    const FileLayout layout;
    const QString locked = layout.path("locked");
    makeFolder(locked);
    writeFile(locked + "/inside", 3);
    // Only the folder's permissions are removed. The file inside keeps its own, so the failure
    // comes from being unable to search the parent.
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);

    const WorkspaceImpl workspace;
    EXPECT_TRUE(answers(workspace.fileKind(locked + "/inside"), Answer<FileKind>(WorkspaceErrorCode::Unreadable)));
    EXPECT_TRUE(answers(workspace.fileSize(locked + "/inside"), Answer<std::int64_t>(WorkspaceErrorCode::Unreadable)));

    // The checks above use EXPECT, so this line is reached even when they fail and the layout's
    // folder can still be removed.
    chmod(QFile::encodeName(locked).constData(), 0700);
}

// Sizes past 4 GiB come through whole.
TEST(FileKindEdgeTest, LargeSparseFileSize)
{
    const FileLayout layout;
    // This is 5368709127. Cut to 32 bits it would read 1073741831, and the extra 7 also exposes
    // rounding to whole blocks.
    const qint64 size = qint64 { 5 } * 1024 * 1024 * 1024 + 7;
    writeSparseFile(layout.path("large"), size);
    const WorkspaceImpl workspace;
    EXPECT_TRUE(answers(workspace.fileSize(layout.path("large")), Answer<std::int64_t>(size)));
}

} // namespace
