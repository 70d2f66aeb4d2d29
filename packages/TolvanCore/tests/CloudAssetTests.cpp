/*
 * Checks that CloudAsset packs bytes into a zip file inside a private folder and unpacks them
 * again, within a size cap on both ways. Round trips start from CloudAsset::create, while the
 * rejection tests write an archive of their own and open it through the URL constructor, as if it
 * had been fetched. Failures give an empty optional and one log line, which a CapturingLogSink set
 * up beforehand collects. The last tests cover the choice of base directory for the private
 * folder, which depends on the permissions of the runtime directory.
 */
#include <TolvanCore/CloudAsset.h>

#include <TolvanCore/PrivateTemporaryDirectory.h>
#include "TestZipArchive.h"

#include <CapturingLogSink.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace TolvanCore {
namespace {

using TolvanCore::testing::buildZip;

constexpr std::string_view kCreateError = "Error creating asset: ";
constexpr std::string_view kDecompressError = "Error decompressing asset data: ";

// The fixed seed gives the same bytes on every run. bounded(256) yields 0 to 255, so all byte
// values can occur, and such data hardly compresses, unlike the zero-filled rows.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (auto& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// lstat does not follow a symbolic link, so the mode is that of the path itself. The mask 07777
// keeps the setuid, setgid and sticky bits too: a folder with mode 01700 would not pass as 0700.
// The function returns a value, which rules out ASSERT macros; if lstat fails, the zeroed struct
// gives mode 0.
int modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return static_cast<int>(status.st_mode & 07777);
}

// Every failure is logged exactly once, with the prefix and a reason.
void expectOneLogLine(const Platform::CapturingLogSink& sink, std::string_view prefix)
{
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 1u);
    // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
    // test that does not search the rest of the message.
    EXPECT_EQ(messages.front().rfind(prefix, 0), 0u) << messages.front();
    EXPECT_GT(messages.front().size(), prefix.size()) << "the reason is missing";
}

struct RoundTripCase {
    const char* name;
    // A function rather than the bytes themselves, so that a buffer as large as the cap exists
    // only while its row runs, not from program start.
    std::function<QByteArray()> bytes;
};

void PrintTo(const RoundTripCase& row, std::ostream* out) { *out << row.name; }

const RoundTripCase kRoundTripCases[] = {
    { "empty", [] { return QByteArray(); } },
    { "text", [] { return QByteArray("some copied text \xe2\x9c\x93"); } },
    { "one_mib_random", [] { return randomBytes(1024 * 1024); } },
    { "exactly_the_cap", [] { return QByteArray(CloudAsset::kMaxDataBytes, '\0'); } },
};

class CloudAssetRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CloudAssetRoundTripTest, UnpacksWhatWasPacked)
{
    Platform::CapturingLogSink sink;
    const QByteArray bytes = GetParam().bytes();

    const auto asset = CloudAsset::create(bytes);
    ASSERT_TRUE(asset.has_value());
    const auto unpacked = asset->decompressedData();

    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(unpacked->size(), bytes.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two buffers that may be as
    // large as the cap.
    EXPECT_TRUE(*unpacked == bytes);
    EXPECT_TRUE(sink.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CloudAssetRoundTripTest, ::testing::ValuesIn(kRoundTripCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CloudAssetTest, ArchiveIsAPrivateZipFileInAPrivateFolder)
{
    const auto asset = CloudAsset::create("content");
    ASSERT_TRUE(asset.has_value());

    ASSERT_TRUE(asset->fileURL().isLocalFile());
    const QFileInfo file(asset->fileURL().toLocalFile());
    EXPECT_TRUE(file.isFile());
    EXPECT_EQ(file.suffix(), QStringLiteral("zip"));
    EXPECT_EQ(modeOf(file.absoluteFilePath()), 0600);

    const QString folder = file.absolutePath();
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("app.tolvan.Tolvan.assets-")));
    // The expected parent comes from the same baseDirectory rule and environment variable, so the
    // test holds whether the runtime folder or the temporary folder is chosen.
    EXPECT_EQ(QFileInfo(folder).absolutePath(),
        QFileInfo(QFile::decodeName(detail::PrivateTemporaryDirectory::baseDirectory(qgetenv("XDG_RUNTIME_DIR"))))
            .absoluteFilePath());
    // The raw bytes never reach the disk: the archive is the folder's only
    // trace of them.
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + file.completeBaseName()) == false);
}

TEST(CloudAssetTest, EveryAssetGetsItsOwnFile)
{
    const auto first = CloudAsset::create("same");
    const auto second = CloudAsset::create("same");
    ASSERT_TRUE(first && second);

    EXPECT_NE(first->fileURL(), second->fileURL());
    // Assets share one private folder; only the file names inside it differ, even for equal
    // content.
    EXPECT_EQ(QFileInfo(first->fileURL().toLocalFile()).absolutePath(), QFileInfo(second->fileURL().toLocalFile()).absolutePath());
}

TEST(CloudAssetTest, AVanishedFolderIsMadeAgain)
{
    const auto first = CloudAsset::create("first");
    ASSERT_TRUE(first.has_value());
    const QString firstFolder = QFileInfo(first->fileURL().toLocalFile()).absolutePath();
    // Deletes the shared folder while the class still counts on it. The next create has to notice
    // and make a folder with a new name and mode 0700, not fail on the remembered path.
    ASSERT_TRUE(QDir(firstFolder).removeRecursively());

    const auto second = CloudAsset::create("second");

    ASSERT_TRUE(second.has_value());
    const QString secondFolder = QFileInfo(second->fileURL().toLocalFile()).absolutePath();
    EXPECT_NE(secondFolder, firstFolder);
    EXPECT_EQ(modeOf(secondFolder), 0700);
    EXPECT_EQ(second->decompressedData(), QByteArray("second"));
}

TEST(CloudAssetTest, BytesOverTheCapAreNotPackedAndTheFailureIsLogged)
{
    Platform::CapturingLogSink sink;

    EXPECT_FALSE(CloudAsset::create(QByteArray(CloudAsset::kMaxDataBytes + 1, '\0')).has_value());
    expectOneLogLine(sink, kCreateError);
}

class CloudAssetFileTest : public ::testing::Test {
protected:
    // Writes the bytes to fetched-1.zip, fetched-2.zip and so on, and wraps the path without going
    // through create, so the content may be anything. The QFile closes when the function returns,
    // so the data is flushed before a caller reads it. The file lives in m_dir and goes away with
    // the fixture.
    CloudAsset assetWith(const QByteArray& archive)
    {
        const QString path = m_dir.filePath(QStringLiteral("fetched-%1.zip").arg(++m_count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(archive);
        return CloudAsset(QUrl::fromLocalFile(path));
    }

    QTemporaryDir m_dir;
    int m_count { 0 };
};

struct RejectedCase {
    const char* name;
    std::function<QByteArray()> archive;
};

void PrintTo(const RejectedCase& row, std::ostream* out) { *out << row.name; }

// At the real cap; the finer reasons are covered by the archive's own tests.
const RejectedCase kRejectedCases[] = {
    { "not_a_zip", [] { return QByteArray("plain text"); } },
    { "dot_dot_name", [] { return buildZip({ { "../../.bashrc", "echo owned" } }); } },
    { "two_entries", [] { return buildZip({ { "a", "1" }, { "b", "2" } }); } },
    { "header_over_the_cap",
        [] { return buildZip({ { "entry", "tiny", true, nullptr, CloudAsset::kMaxDataBytes + 1 } }); } },
    { "zip_bomb_past_the_cap", [] { return buildZip({ { "entry", QByteArray(CloudAsset::kMaxDataBytes + 1, '\0') } }); } },
    { "zip_bomb_claiming_the_cap",
        [] {
            // The last value is the size the entry claims: exactly the cap, while the content is
            // one byte longer. A check of the claimed size alone would accept it, so the limit
            // must also hold for the bytes actually unpacked.
            return buildZip({ { "entry", QByteArray(CloudAsset::kMaxDataBytes + 1, '\0'), true, nullptr,
                CloudAsset::kMaxDataBytes } });
        } },
};

class CloudAssetRejectionTest : public CloudAssetFileTest, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(CloudAssetRejectionTest, GivesNoDataAndLogsOnce)
{
    const CloudAsset asset = assetWith(GetParam().archive());
    // Set up after the archive is written, so it collects what reading logs.
    Platform::CapturingLogSink sink;

    EXPECT_FALSE(asset.decompressedData().has_value());
    expectOneLogLine(sink, kDecompressError);
}

INSTANTIATE_TEST_SUITE_P(Cases, CloudAssetRejectionTest, ::testing::ValuesIn(kRejectedCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CloudAssetFileTest, AnotherPackersArchiveIsReadWhateverItsEntryIsCalled)
{
    // The slash and the space in the name do no harm here, whereas the "../../" name in the table
    // above is refused.
    const CloudAsset asset = assetWith(buildZip({ { "some/other name.bin", "from another device" } }));

    EXPECT_EQ(asset.decompressedData(), QByteArray("from another device"));
}

TEST_F(CloudAssetFileTest, AFileOverTheArchiveCapIsNotRead)
{
    // kMaxArchiveBytes limits the file on disk, separately from kMaxDataBytes for the unpacked
    // content. The empty file is grown to one byte past that limit.
    const CloudAsset asset = assetWith({});
    // Sparse: the size is all that is needed.
    ASSERT_TRUE(QFile::resize(asset.fileURL().toLocalFile(), CloudAsset::kMaxArchiveBytes + 1));
    Platform::CapturingLogSink sink;

    EXPECT_FALSE(asset.decompressedData().has_value());
    expectOneLogLine(sink, kDecompressError);
}

TEST(CloudAssetTest, MissingFileAndNonFileURLGiveNoData)
{
    Platform::CapturingLogSink sink;

    EXPECT_FALSE(CloudAsset(QUrl::fromLocalFile(QStringLiteral("/nonexistent/tolvan/asset.zip"))).decompressedData());
    EXPECT_FALSE(CloudAsset(QUrl(QStringLiteral("https://example.com/asset.zip"))).decompressedData());
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages)
        EXPECT_EQ(message.rfind(kDecompressError, 0), 0u) << message;
}

struct BaseCase {
    const char* name;
    // Makes the candidate inside a scratch folder; empty means "unset".
    std::function<QByteArray(const QString& scratch)> runtimeDirectory;
    // True expects the candidate itself back, false the system's temporary folder.
    bool isChosen;
};

void PrintTo(const BaseCase& row, std::ostream* out) { *out << row.name; }

QByteArray folderWithMode(const QString& scratch, int mode)
{
    const QString path = scratch + QStringLiteral("/runtime");
    EXPECT_TRUE(QDir().mkpath(path));
    // The mode is set by chmod because the umask applies to newly made folders: with umask 022,
    // asking for 0777 would leave 0755.
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
    return QFile::encodeName(path);
}

// One row is accepted. 0750 already fails because of its group bits, without being writable by
// others, and a relative path or an empty value is refused as well.
const BaseCase kBaseCases[] = {
    { "private_folder", [](const QString& scratch) { return folderWithMode(scratch, 0700); }, true },
    { "group_readable_folder", [](const QString& scratch) { return folderWithMode(scratch, 0750); }, false },
    { "world_writable_folder", [](const QString& scratch) { return folderWithMode(scratch, 0777); }, false },
    { "missing_folder", [](const QString& scratch) { return QFile::encodeName(scratch + QStringLiteral("/absent")); },
        false },
    { "relative_path", [](const QString&) { return QByteArray("relative/runtime"); }, false },
    { "unset", [](const QString&) { return QByteArray(); }, false },
};

class PrivateTemporaryBaseTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(PrivateTemporaryBaseTest, UsesTheRuntimeFolderOnlyWhenItIsPrivate)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray candidate = GetParam().runtimeDirectory(scratch.path());

    const QByteArray base = detail::PrivateTemporaryDirectory::baseDirectory(candidate);

    EXPECT_EQ(base, GetParam().isChosen ? candidate : QFile::encodeName(QDir::tempPath()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateTemporaryBaseTest, ::testing::ValuesIn(kBaseCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace TolvanCore
