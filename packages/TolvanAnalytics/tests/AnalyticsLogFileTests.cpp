/*
 * Tests the analytics log with real files in a temporary directory: the form of its lines, its
 * permissions and the paths it refuses. The first tests append records and read the file back
 * while the log is still open, so lines must be visible without closing it. The last test runs
 * over a table of refused paths, each prepared by its own row.
 */
#include "AnalyticsLogFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

#include "AnalyticsTestSupport.h"

namespace TolvanAnalytics {
namespace {

namespace fs = std::filesystem;

class AnalyticsLogFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        Testing::configureLogging();
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // directory that could not be made.
        ASSERT_TRUE(m_directory.isValid());
    }

    fs::path path(const char* name) const { return fs::path(m_directory.path().toStdString()) / name; }

    static mode_t modeOf(const fs::path& file)
    {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0);
        // Drops the file type but keeps the set-id and sticky bits, so comparing with 0600 rules
        // those out too.
        return status.st_mode & 07777;
    }

    QTemporaryDir m_directory;
};

TEST_F(AnalyticsLogFileTest, AppendsOneParsableLinePerCallStartingWithTimestampClientAndCall)
{
    const auto file = path("analytics.jsonl");
    auto log = AnalyticsLogFile::open(file);
    ASSERT_TRUE(log) << log.error().message;

    (*log)->append("suite", "log_event", { { "name", "app_launched" }, { "parameters", nlohmann::ordered_json::object() } });
    (*log)->append("project", "identify", { { "user_id", "user-1" } });

    std::ifstream stream(file);
    std::string first;
    std::getline(stream, first);
    // Matched as raw text because a parsed object would not show the order of the keys. The
    // pattern must cover the whole line, so additional fields fail as well.
    EXPECT_TRUE(std::regex_match(first,
        std::regex(R"(\{"timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","client":"suite","call":"log_event","name":"app_launched","parameters":\{\}\})")))
        << first;
    const auto lines = Testing::readJsonLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["client"], "project");
    EXPECT_EQ(lines[1]["user_id"], "user-1");
}

TEST_F(AnalyticsLogFileTest, IsCreatedPrivateWhateverTheUmask)
{
    const auto file = path("analytics.jsonl");
    // A umask of 0 takes no bits away, so a file created with 0666 would show up as such. The
    // umask belongs to the whole process and is put back before an assertion can leave the test.
    const mode_t previous = ::umask(0);
    auto log = AnalyticsLogFile::open(file);
    ::umask(previous);

    ASSERT_TRUE(log) << log.error().message;
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(AnalyticsLogFileTest, AnExistingFileIsNarrowedToPrivateAndAppendedTo)
{
    const auto file = path("analytics.jsonl");
    std::ofstream(file) << "{\"earlier\":true}\n";
    // Mode 0644, so group and others can read the file until open() narrows it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    auto log = AnalyticsLogFile::open(file);
    ASSERT_TRUE(log) << log.error().message;
    (*log)->append("suite", "set_user_id", { { "user_id", "user-2" } });

    EXPECT_EQ(modeOf(file), 0600u);
    const auto lines = Testing::readJsonLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], nlohmann::json({ { "earlier", true } }));
    EXPECT_EQ(lines[1]["call"], "set_user_id");
}

TEST_F(AnalyticsLogFileTest, TextThatIsNotUtf8StillMakesAParsableLine)
{
    const auto file = path("analytics.jsonl");
    auto log = AnalyticsLogFile::open(file);
    ASSERT_TRUE(log);

    (*log)->append("suite", "set_user_property", { { "name", "model" }, { "value", std::string("XPS\xff\xfe 13") } });

    const auto lines = Testing::readJsonLines(file);
    ASSERT_EQ(lines.size(), 1u);
    // The bytes 0xff and 0xfe never occur in UTF-8; each becomes one U+FFFD and the text around
    // them is kept.
    EXPECT_EQ(lines[0]["value"], "XPS\uFFFD\uFFFD 13");
}

// A path that open() must refuse. It comes from a function because the temporary directory exists
// only once the test runs.
struct RefusalCase {
    const char* name;
    // Prepares the directory and answers the path to open.
    std::function<fs::path(const fs::path& directory)> prepare;
};

void PrintTo(const RefusalCase& row, std::ostream* stream) { *stream << row.name; }

const RefusalCase kRefusalCases[] = {
    { "relative_path", [](const fs::path&) { return fs::path("analytics.jsonl"); } },
    { "symbolic_link",
        [](const fs::path& directory) {
            // The link leads to an ordinary file that exists, so the refusal has to come from the
            // link itself. The content lets the test see whether the target was touched.
            std::ofstream(directory / "target.txt") << "keep";
            fs::create_symlink(directory / "target.txt", directory / "link.jsonl");
            return directory / "link.jsonl";
        } },
    { "directory",
        [](const fs::path& directory) {
            fs::create_directory(directory / "folder");
            return directory / "folder";
        } },
    // Opening a FIFO for writing would block until a reader came.
    { "fifo",
        [](const fs::path& directory) {
            EXPECT_EQ(::mkfifo((directory / "pipe").c_str(), 0600), 0);
            return directory / "pipe";
        } },
    { "missing_folder", [](const fs::path& directory) { return directory / "missing" / "analytics.jsonl"; } },
};

class AnalyticsLogFileRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(AnalyticsLogFileRefusalTest, IsRefusedWithAnErrorThatDoesNotNameTheFile)
{
    Testing::configureLogging();
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const fs::path root = directory.path().toStdString();
    const fs::path target = GetParam().prepare(root);

    auto log = AnalyticsLogFile::open(target);

    ASSERT_TRUE(log.isError());
    // Looks for the last part of the path only, such as "link.jsonl", and not for the directory.
    EXPECT_EQ(log.error().message.find(target.filename().string()), std::string::npos) << log.error().message;
    // Only the symbolic link row makes this file. Since "keep" has no line end, appended text
    // would show in the first line just as truncation would.
    if (fs::exists(root / "target.txt")) {
        std::ifstream stream(root / "target.txt");
        std::string content;
        std::getline(stream, content);
        EXPECT_EQ(content, "keep");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyticsLogFileRefusalTest, testing::ValuesIn(kRefusalCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanAnalytics
