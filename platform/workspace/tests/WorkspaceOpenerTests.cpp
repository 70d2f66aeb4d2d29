#include <Platform/WorkspaceOpenerImpl.h>

#include <CapturingLogSink.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace Platform;

namespace {

using Action = OpenResult::Action;

struct LinkCase {
    const char* name;
    const char* url;
    bool isPassed;
};

const LinkCase kLinkCases[] = {
    { "http", "http://example.org/page", true },
    { "https", "https://example.org/page?q=1", true },
    { "mailto", "mailto:someone@example.org", true },
    { "scheme_in_capitals", "HTTPS://example.org", true },
    { "file", "file:///etc/passwd", false },
    { "javascript", "javascript:alert(1)", false },
    { "ftp", "ftp://example.org/file", false },
    { "unknown_scheme", "x-launch-tool://run", false },
    { "no_scheme", "example.org", false },
};

// The desktop's opener, replaced by one that notes what reached it.
class WorkspaceOpenerTest : public testing::Test {
protected:
    WorkspaceOpenerImpl m_opener { [this](const QUrl& url) {
        m_opened.push_back(url);
        return true;
    } };
    std::vector<QUrl> m_opened;
    CapturingLogSink m_log;
    ScopedLogSink m_scopedLog { m_log };
};

class OpenLinkTest : public WorkspaceOpenerTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(OpenLinkTest, PassesOnlyTheAllowedSchemes)
{
    const QUrl url(QString::fromUtf8(GetParam().url));
    const OpenResult result = m_opener.openURL(url);
    if (GetParam().isPassed) {
        EXPECT_EQ(result, (OpenResult { Action::Opened, std::nullopt }));
        EXPECT_EQ(m_opened, std::vector<QUrl>({ url }));
    } else {
        EXPECT_EQ(result, (OpenResult { Action::Refused, OpenRefusal::SchemeNotAllowed }));
        EXPECT_TRUE(m_opened.empty());
        for (const LogEntry& entry : m_log.entries())
            EXPECT_EQ(entry.message.find(url.toString(QUrl::RemoveScheme).toStdString()), std::string::npos)
                << "the address stays out of the log";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenLinkTest, testing::ValuesIn(kLinkCases),
    [](const auto& row) { return std::string(row.param.name); });

// One folder holding one of each kind of thing a copied path may name.
class FileFolder {
public:
    FileFolder()
    {
        write("notes.txt", 0644);
        write("tool.sh", 0755);
        write("launcher.desktop", 0644);
        write("plain-desktop-target", 0644);
        QDir(m_folder.path()).mkdir("pictures");
        ::symlink(QFile::encodeName(path("tool.sh")).constData(), QFile::encodeName(path("link-to-tool")).constData());
        ::symlink(QFile::encodeName(path("launcher.desktop")).constData(),
            QFile::encodeName(path("innocent.txt")).constData());
        ::symlink(QFile::encodeName(path("notes.txt")).constData(), QFile::encodeName(path("link-to-notes")).constData());
        ::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600);
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

private:
    void write(const QString& name, mode_t mode)
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("[Desktop Entry]\nExec=true\n");
        file.close();
        ::chmod(QFile::encodeName(path(name)).constData(), mode);
    }

    QTemporaryDir m_folder;
};

struct FileCase {
    const char* name;
    const char* entry;
    Action action;
    std::optional<OpenRefusal> refusal;
    // What reaches the desktop: the entry, its folder, or nothing.
    enum class Opens { Entry, Folder, Nothing } opens;
};

const FileCase kFileCases[] = {
    { "regular_file", "notes.txt", Action::Opened, std::nullopt, FileCase::Opens::Entry },
    { "folder", "pictures", Action::Opened, std::nullopt, FileCase::Opens::Entry },
    { "link_to_regular_file", "link-to-notes", Action::Opened, std::nullopt, FileCase::Opens::Entry },
    { "executable_opens_its_folder", "tool.sh", Action::OpenedContainingFolder, OpenRefusal::Executable,
        FileCase::Opens::Folder },
    { "desktop_file_opens_its_folder", "launcher.desktop", Action::OpenedContainingFolder, OpenRefusal::DesktopEntry,
        FileCase::Opens::Folder },
    { "link_to_executable_opens_its_folder", "link-to-tool", Action::OpenedContainingFolder, OpenRefusal::Executable,
        FileCase::Opens::Folder },
    { "link_to_desktop_file_under_another_name", "innocent.txt", Action::OpenedContainingFolder,
        OpenRefusal::DesktopEntry, FileCase::Opens::Folder },
    { "fifo", "pipe", Action::Refused, OpenRefusal::NotARegularFile, FileCase::Opens::Nothing },
    { "missing_path", "gone.txt", Action::Refused, OpenRefusal::Missing, FileCase::Opens::Nothing },
};

class OpenFileTest : public WorkspaceOpenerTest, public testing::WithParamInterface<FileCase> {
protected:
    FileFolder m_files;
};

TEST_P(OpenFileTest, OpensOnlyWhatCannotRun)
{
    const FileCase& row = GetParam();
    const QString path = m_files.path(QString::fromUtf8(row.entry));
    EXPECT_EQ(m_opener.openFile(path), (OpenResult { row.action, row.refusal }));
    switch (row.opens) {
    case FileCase::Opens::Entry:
        EXPECT_EQ(m_opened, std::vector<QUrl>({ QUrl::fromLocalFile(path) }));
        break;
    case FileCase::Opens::Folder:
        EXPECT_EQ(m_opened, std::vector<QUrl>({ QUrl::fromLocalFile(m_files.folder()) }));
        break;
    case FileCase::Opens::Nothing:
        EXPECT_TRUE(m_opened.empty());
        break;
    }
    for (const LogEntry& entry : m_log.entries())
        EXPECT_EQ(entry.message.find(row.entry), std::string::npos) << "the path stays out of the log";
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFileTest, testing::ValuesIn(kFileCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WorkspaceOpenerTest, DesktopThatDoesNotOpenIsNoSuccess)
{
    WorkspaceOpenerImpl failing([](const QUrl&) { return false; });
    EXPECT_EQ(failing.openURL(QUrl("https://example.org")).action, Action::DesktopFailed);
    FileFolder files;
    EXPECT_EQ(failing.openFile(files.path("notes.txt")).action, Action::DesktopFailed);
}

TEST_F(WorkspaceOpenerTest, RelativePathIsRefused)
{
    EXPECT_EQ(m_opener.openFile("notes.txt"), (OpenResult { Action::Refused, OpenRefusal::Missing }));
    EXPECT_TRUE(m_opened.empty());
}

} // namespace
