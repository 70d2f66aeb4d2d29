#include <TolvanCore/FileSnippet.h>

#include "ModelTestSupport.h"

#include <FakeWorkspace.h>
#include <Platform/WorkspaceImpl.h>

#include <QDir>
#include <QTemporaryDir>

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
    EXPECT_TRUE(item->bytesValue("preview")->startsWith("\x89PNG"));
    save();
}

TEST_F(FileSnippetTest, TwoFilesHaveNoPathOrPictureAndSumTheirSizes)
{
    m_workspace.addFile("/a", 10);
    m_workspace.addFile("/b", 32);
    FileSnippet* item = FileSnippet::make({ fileItem("/a"), fileItem("/b") }, context(), m_workspace);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->path());
    EXPECT_FALSE(item->preview());
    EXPECT_EQ(item->numberOfFiles(), 2);
    EXPECT_EQ(item->totalSize(), 42);
}

TEST_F(FileSnippetTest, AFolderCountsItsWalkAndAMissingFileCountsZero)
{
    m_workspace.addDirectory("/folder", Platform::DirectorySize { .bytes = 900, .entryCount = 3 });
    FileSnippet* item = FileSnippet::make({ fileItem("/folder"), fileItem("/gone") }, context(), m_workspace);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->numberOfFiles(), 2);
    EXPECT_EQ(item->totalSize(), 900);
    // The walk is always bounded.
    EXPECT_EQ(m_workspace.lastDirectoryWalkLimits(), Platform::DirectoryWalkLimits {});
}

TEST_F(FileSnippetTest, AnImageFileIsDecodedInProcessForItsPicture)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("photo.png");
    ASSERT_TRUE(ModelTesting::solidImage(512, 256, Qt::red).save(path, "PNG"));
    const auto picture = FileSnippet::thumbnail(QUrl::fromLocalFile(path), Platform::WorkspaceImpl());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(256, 128));
    EXPECT_EQ(picture->pixelColor(10, 10), QColor(Qt::red));
}

TEST(FileSnippetChecksumTest, JoinsThePathsWithNothingBetween)
{
    const auto twoFiles = FileSnippet::checksum({ fileItem("/a"), fileItem("/b") });
    ASSERT_TRUE(twoFiles);
    EXPECT_EQ(twoFiles, FileSnippet::checksum({ fileItem("/a/b") }));
    // CRC-32 of "FileSnippet:/a/b".
    const QByteArray text = "FileSnippet:/a/b";
    const auto crc = static_cast<quint32>(::crc32(0, reinterpret_cast<const Bytef*>(text.constData()), uInt(text.size())));
    EXPECT_EQ(*twoFiles, QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')));
}

TEST_F(FileSnippetTest, ContentWithoutFilesFallsBackToTheBaseChecksumAndMakesNothing)
{
    const std::vector<PasteboardItem> items { PasteboardItem::textItem("not a file") };
    EXPECT_EQ(FileSnippet::checksum(items), Snippet::checksum(items));
    EXPECT_EQ(FileSnippet::make(items, context(), m_workspace), nullptr);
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
    EXPECT_EQ(item->sharingItems(), (std::vector<QVariant> { QUrl::fromLocalFile("/ok") }));
    const auto texts = item->plainTextPasteboardItems();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].types(), QStringList { "public.utf8-plain-text" });
    EXPECT_EQ(texts[0].string(), "/ok");
}

} // namespace
} // namespace TolvanCore
