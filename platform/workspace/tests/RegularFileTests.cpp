#include "WorkspaceTestSupport.h"

#include <Platform/RegularFile.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

// Everything a copied file URI can name. A read that opened the FIFO
// without O_NONBLOCK, or read /dev/zero to its end, would never return and
// the test would time out.
class RegularFileLayout {
public:
    RegularFileLayout()
    {
        writeFile(path("file.txt"), 10);
        makeFolder(path("folder"));
        makeLink(QStringLiteral("file.txt"), path("link-to-file"));
        makeLink(QStringLiteral("pipe"), path("link-to-pipe"));
        makeLink(QStringLiteral("/dev/zero"), path("link-to-zero"));
        makeLink(QStringLiteral("nowhere"), path("dangling"));
        EXPECT_EQ(mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    }

    QString path(const QString& relative) const
    {
        return relative.startsWith(u'/') ? relative : m_dir.filePath(relative);
    }

private:
    QTemporaryDir m_dir;
};

struct Case {
    const char* name;
    QString path; // relative to the layout, or absolute
    std::int64_t maxBytes;
    Answer<RegularFileHead> answer;
};

const Case kCases[] = {
    { "whole_file", "file.txt", 100, RegularFileHead { QByteArray(10, 'x'), 10 } },
    { "head_of_a_longer_file", "file.txt", 4, RegularFileHead { QByteArray(4, 'x'), 10 } },
    { "link_is_resolved_to_its_file", "link-to-file", 100, RegularFileHead { QByteArray(10, 'x'), 10 } },
    { "fifo_is_never_opened_for_reading", "pipe", 100, WorkspaceErrorCode::NotARegularFile },
    { "link_to_fifo", "link-to-pipe", 100, WorkspaceErrorCode::NotARegularFile },
    { "endless_device", "/dev/zero", 100, WorkspaceErrorCode::NotARegularFile },
    { "link_to_endless_device", "link-to-zero", 100, WorkspaceErrorCode::NotARegularFile },
    { "folder", "folder", 100, WorkspaceErrorCode::NotARegularFile },
    { "missing", "missing", 100, WorkspaceErrorCode::NotFound },
    { "dangling_link", "dangling", 100, WorkspaceErrorCode::NotFound },
    { "nul_in_path", QStringLiteral("file.txt") + QChar(u'\0'), 100, WorkspaceErrorCode::Unreadable },
};

class RegularFileTest : public testing::TestWithParam<Case> {
protected:
    RegularFileLayout m_layout;
};

TEST_P(RegularFileTest, ReadsOnlyRegularFiles)
{
    EXPECT_TRUE(answers(readRegularFileHead(m_layout.path(GetParam().path), GetParam().maxBytes), GetParam().answer));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegularFileTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RegularFileHeadTest, AnEmptyFileIsWhole)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("empty"), 0);
    auto head = readRegularFileHead(dir.filePath("empty"), 100);
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->isWhole());
    EXPECT_TRUE(head->bytes.isEmpty());
}

} // namespace
