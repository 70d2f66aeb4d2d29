/*
 * Covers how copied files become a stored snippet: their count, total size, path, picture and
 * checksum. The make() tests use a fake workspace and a model context, while the measure() tests
 * call the measuring step directly, with no context, to try its limits on time and on folder
 * entries. A recurring distinction is between a size of zero and an unknown size, which arises
 * when a walk is cut short or the file system does not answer in time.
 */
#include <TolvanCore/FileSnippet.h>

#include "ModelTestSupport.h"

#include <FakeWorkspace.h>
#include <Platform/WorkspaceImpl.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include <zlib.h>

namespace TolvanCore {
namespace {

using ModelTesting::fileItem;

class FileSnippetTest : public ModelTesting::ModelTest {
protected:
    Platform::FakeWorkspace m_workspace;
};

TEST_F(FileSnippetTest, OneFileKeepsItsPathSizeAndPicture)
{
    m_workspace.addFile("/home/u/report.pdf", 1234);
    FileSnippet* item = FileSnippet::make({ fileItem("/home/u/report.pdf") }, context(), m_workspace);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->path(), "/home/u/report.pdf");
    EXPECT_EQ(item->numberOfFiles(), 1);
    EXPECT_EQ(item->totalSize(), 1234);
    ASSERT_TRUE(item->preview());
    EXPECT_EQ(item->preview()->size(), QSize(FileSnippet::kIconSide, FileSnippet::kIconSide));
    // These are the first four bytes of the PNG signature, so the picture is stored in encoded
    // form, not as raw pixels.
    EXPECT_TRUE(item->bytesValue("preview")->startsWith("\x89PNG"));
    save();
}

TEST_F(FileSnippetTest, TwoFilesHaveNoPathOrPictureAndSumTheirSizes)
{
    m_workspace.addFile("/a", 10);
    m_workspace.addFile("/b", 32);
    FileSnippet* item = FileSnippet::make({ fileItem("/a"), fileItem("/b") }, context(), m_workspace);
    ASSERT_NE(item, nullptr);
    // A path and a picture describe one file. With two there is no single answer, so both stay
    // empty while count and size cover the whole copy.
    EXPECT_FALSE(item->path());
    EXPECT_FALSE(item->preview());
    EXPECT_EQ(item->numberOfFiles(), 2);
    EXPECT_EQ(item->totalSize(), 42);
}

TEST_F(FileSnippetTest, AFolderCountsItsWalkAndAMissingFileCountsZero)
{
    m_workspace.addDirectory("/folder", Platform::DirectorySize { .bytes = 900, .entryCount = 3 });
    // "/gone" was not added to the workspace. It still counts as a file but adds 0 bytes, so the
    // total is the folder's 900.
    FileSnippet* item = FileSnippet::make({ fileItem("/folder"), fileItem("/gone") }, context(), m_workspace);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->numberOfFiles(), 2);
    EXPECT_EQ(item->totalSize(), 900);
    // The walk is always bounded, by what is left of the capture's budget.
    const Platform::DirectoryWalkLimits limits = m_workspace.lastDirectoryWalkLimits();
    // This is the first walk, so the entry budget is still whole. The time limit may be a little
    // below the default, because time spent before the walk is taken off.
    EXPECT_EQ(limits.maxEntries, FileSnippet::MeasureLimits::kDefaultMaxWalkEntries);
    EXPECT_GT(limits.maxDuration.count(), 0);
    EXPECT_LE(limits.maxDuration, FileSnippet::MeasureLimits::kDefaultMaxDuration);
}

TEST_F(FileSnippetTest, AnImageFileIsDecodedInProcessForItsPicture)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("photo.png");
    ASSERT_TRUE(ModelTesting::solidImage(512, 256, Qt::red).save(path, "PNG"));
    const auto picture = FileSnippet::thumbnail(QUrl::fromLocalFile(path), Platform::WorkspaceImpl());
    ASSERT_TRUE(picture);
    // The 512 by 256 image is halved, which keeps its proportions. The pixel check shows that the
    // image's own content was used, not an icon for its type.
    EXPECT_EQ(picture->size(), QSize(256, 128));
    EXPECT_EQ(picture->pixelColor(10, 10), QColor(Qt::red));
}

TEST(FileSnippetChecksumTest, JoinsThePathsWithNothingBetween)
{
    const auto twoFiles = FileSnippet::checksum({ fileItem("/a"), fileItem("/b") });
    ASSERT_TRUE(twoFiles);
    // "/a" followed by "/b" gives the same text as "/a/b", so the two copies share one checksum. A
    // separator would change the value for every copy of several files.
    EXPECT_EQ(twoFiles, FileSnippet::checksum({ fileItem("/a/b") }));
    // CRC-32 of "FileSnippet:/a/b".
    const QByteArray text = "FileSnippet:/a/b";
    const auto crc = static_cast<quint32>(::crc32(0, reinterpret_cast<const Bytef*>(text.constData()), uInt(text.size())));
    // The number is written as eight lowercase hexadecimal digits, with leading zeros so that the
    // length stays the same.
    EXPECT_EQ(*twoFiles, QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')));
}

TEST_F(FileSnippetTest, ContentWithoutFilesFallsBackToTheBaseChecksumAndMakesNothing)
{
    const std::vector<PasteboardItem> items { PasteboardItem::textItem("not a file") };
    EXPECT_EQ(FileSnippet::checksum(items), Snippet::checksum(items));
    EXPECT_EQ(FileSnippet::make(items, context(), m_workspace), nullptr);
    // Returning null is not enough: an object inserted and then abandoned would remain in the
    // context and be stored with the next save.
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(FileSnippetTest, AnItemWhoseUrlIsNotUtf8IsSkippedEverywhere)
{
    m_workspace.addFile("/ok", 5);
    PasteboardItem broken;
    broken.setData(QByteArray("file:///\xff\xfe", 10), "public.file-url");
    const std::vector<PasteboardItem> items { broken, fileItem("/ok") };
    EXPECT_EQ(FileSnippet::checksum(items), FileSnippet::checksum({ fileItem("/ok") }));
    FileSnippet* item = FileSnippet::make(items, context(), m_workspace);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->numberOfFiles(), 1);
    EXPECT_EQ(item->totalSize(), 5);
    // The unreadable item must be left out here as well, so that count, size, checksum and shared
    // items all speak of the same files.
    EXPECT_EQ(item->sharingItems(), (std::vector<QVariant> { QUrl::fromLocalFile("/ok") }));
    const auto texts = item->plainTextPasteboardItems();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].types(), QStringList { "public.utf8-plain-text" });
    EXPECT_EQ(texts[0].string(), "/ok");
}

// A file system that stops answering (a stalled network mount): every
// question about a path waits until the test lets it go.
class StalledWorkspace final : public Platform::Workspace {
public:
    // May be called once per workspace, since a promise accepts its value a single time.
    void release() { m_release.set_value(); }

    Platform::Result<Platform::FileKind> fileKind(const QString&) const override
    {
        // Blocks the calling thread until release(). The other methods answer at once, so this is
        // where a measurement gets stuck.
        m_released.wait();
        return Platform::FileKind::File;
    }
    Platform::Result<std::int64_t> fileSize(const QString&) const override { return 1; }
    Platform::Result<Platform::DirectorySize> directorySize(const QString&, const Platform::DirectoryWalkLimits&) const override
    {
        return Platform::DirectorySize {};
    }
    Platform::Result<QImage> fileIcon(const QString&, QSize) const override { return QImage(); }
    Platform::Result<QImage> mimeTypeIcon(const QString&, QSize) const override { return QImage(); }
    std::optional<Platform::RunningApplication> frontApplication() const override { return std::nullopt; }

private:
    std::promise<void> m_release;
    // Must be declared after m_release, because members are initialised in that order and this one
    // takes its future from the promise. A shared future lets several calls wait.
    std::shared_future<void> m_released { m_release.get_future().share() };
};

TEST(FileMeasureTest, AFileSystemThatDoesNotAnswerGivesAnUnknownSizeInTime)
{
    // Shared ownership matters here: the worker can still be inside fileKind() after measure() has
    // returned, and needs the workspace to live on.
    auto workspace = std::make_shared<StalledWorkspace>();
    FileSnippet::MeasureLimits limits;
    limits.maxDuration = std::chrono::milliseconds(200);
    const auto start = std::chrono::steady_clock::now();
    const FileSnippet::Facts facts = FileSnippet::measure({ QUrl::fromLocalFile("/mnt/stalled/report.pdf") }, workspace, limits);
    // The limit is 200 ms; the wide margin up to 5 seconds allows for a slow machine and still
    // catches a wait for the file system.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(facts.numberOfFiles, 1);
    // The size is empty rather than 0, as nothing was learned about it. Count and path come from
    // the URL and need no answer from the file system.
    EXPECT_FALSE(facts.totalSize);
    EXPECT_FALSE(facts.thumbnail);
    EXPECT_EQ(facts.path, "/mnt/stalled/report.pdf");
    // The worker left behind finishes once the file system answers.
    workspace->release();
}

TEST(FileMeasureTest, ThingsThatAreNotRegularFilesAreNeverRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The name looks like an image, so a choice by extension would open it. Opening a pipe for
    // reading normally blocks until a writer appears, and /dev/zero never comes to an end.
    const QString pipe = folder.filePath("pipe.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : { pipe, QStringLiteral("/dev/zero") }) {
        SCOPED_TRACE(path.toStdString());
        // Far longer than the test may take: the answer must not come from the limit.
        FileSnippet::MeasureLimits limits;
        limits.maxDuration = std::chrono::minutes(10);
        const FileSnippet::Facts facts = FileSnippet::measure({ QUrl::fromLocalFile(path) }, FileSnippet::systemWorkspace(), limits);
        EXPECT_EQ(facts.path, path);
        EXPECT_FALSE(facts.thumbnail);
        EXPECT_TRUE(facts.mimeTypeName);
        // Here 0 is a known size, unlike the empty value for a file system that gave no answer.
        EXPECT_EQ(facts.totalSize, 0);
    }
}

TEST(FileMeasureTest, AFolderNamedTwiceIsWalkedOnce)
{
    auto workspace = std::make_shared<Platform::FakeWorkspace>();
    workspace->addDirectory("/folder", Platform::DirectorySize { .bytes = 900, .entryCount = 3 });
    const QUrl folder = QUrl::fromLocalFile("/folder");
    // The trailing slash makes the third URL a different string for the same folder. The walk is
    // shared but each mention counts: 3 files and 3 times 900 bytes.
    const FileSnippet::Facts facts = FileSnippet::measure({ folder, folder, QUrl::fromLocalFile("/folder/") }, workspace);
    EXPECT_EQ(workspace->directorySizeCallCount(), 1);
    EXPECT_EQ(facts.numberOfFiles, 3);
    EXPECT_EQ(facts.totalSize, 2700);
}

TEST(FileMeasureTest, TheWalksShareOneEntryBudget)
{
    auto workspace = std::make_shared<Platform::FakeWorkspace>();
    workspace->addDirectory("/a", Platform::DirectorySize { .bytes = 10, .entryCount = 60 });
    workspace->addDirectory("/b", Platform::DirectorySize { .bytes = 20, .entryCount = 5 });
    FileSnippet::MeasureLimits limits;
    limits.maxWalkEntries = 100;
    const FileSnippet::Facts facts
        = FileSnippet::measure({ QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b") }, workspace, limits);
    // The walk of "/a" used 60 of the 100 entries, so "/b" is given the remaining 40. It needs 5,
    // so both walks finish and the total is 10 + 20.
    EXPECT_EQ(workspace->lastDirectoryWalkLimits().maxEntries, 40);
    EXPECT_EQ(facts.totalSize, 30);
}

TEST(FileMeasureTest, AWalkCutShortLeavesTheTotalUnknown)
{
    auto workspace = std::make_shared<Platform::FakeWorkspace>();
    workspace->addDirectory("/huge", Platform::DirectorySize { .bytes = 10, .entryCount = 100, .isCutShort = true });
    workspace->addFile("/small", 5);
    const FileSnippet::Facts facts
        = FileSnippet::measure({ QUrl::fromLocalFile("/huge"), QUrl::fromLocalFile("/small") }, workspace);
    // The 10 bytes are just what the walk saw before it stopped. Adding the 5 of "/small" would
    // give a number that looks exact, so the whole total is left unknown.
    EXPECT_FALSE(facts.totalSize);
}

TEST_F(FileSnippetTest, AnUnknownSizeIsStoredAsUnknown)
{
    m_workspace.addDirectory("/huge", Platform::DirectorySize { .bytes = 10, .entryCount = 100, .isCutShort = true });
    FileSnippet* item = FileSnippet::make({ fileItem("/huge") }, context(), m_workspace);
    ASSERT_NE(item, nullptr);
    // totalSize() gives 0 for an unknown size too, so a caller has to ask isTotalSizeKnown() to
    // tell it from an empty file.
    EXPECT_FALSE(item->isTotalSizeKnown());
    EXPECT_EQ(item->totalSize(), 0);
    save();
}

} // namespace
} // namespace TolvanCore
