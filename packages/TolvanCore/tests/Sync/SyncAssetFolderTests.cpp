/*
 * Checks that the archives a sync run writes for its uploads are gone when the run ends, whether
 * it succeeds, fails or is cancelled, and that a start clears folders left by a dead process. Each
 * test points XDG_RUNTIME_DIR at a temporary folder of its own and puts the old value back
 * afterwards. watch() hooks the test cloud and notes the asset paths of each request and the files
 * then on disk, and expectNothingLeft() checks those paths later. So watch() must come before the
 * images are saved.
 */
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/Sync/SyncAssetFolder.h>

#include "MainLoop.h"
#include "ModelTestSupport.h"
#include "SyncTestProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace TolvanCore {
namespace {

using Platform::CloudErrorCode;
using Platform::CloudFault;
using Platform::CloudOperation;
using SyncTesting::SentRequest;
using SyncTesting::SyncProfile;

// Each test gets a runtime folder of its own, in which the runs make their
// asset folders.
class SyncAssetFolderTest : public SyncTesting::SyncProfileTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        // Keeps "not set" apart from "set to an empty value", so TearDown can restore either one
        // exactly.
        m_previousRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void TearDown() override
    {
        if (m_previousRuntime)
            qputenv("XDG_RUNTIME_DIR", *m_previousRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // Hidden folders are included, so a prefix that starts with a dot would not hide a leftover.
    // Other entries in the runtime folder are ignored.
    QStringList runFolders() const
    {
        return QDir(m_runtime.path())
            .entryList({ Sync::SyncAssetFolder::namePrefix() + QLatin1Char('*') }, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static void addImages(SyncProfile& profile, int count)
    {
        auto history = fetchOrCreatePasteboardHistory(profile.view());
        ASSERT_TRUE(history);
        for (int index = 0; index < count; ++index) {
            // Red counts up to 255 and then green goes up by one, so index 300 gives red 44 and
            // green 1. The colours differ for up to 65,536 images, and so each image has its own
            // content.
            const QColor colour = QColor::fromRgb(index % 256, index / 256, 77);
            ImageSnippet::make({ ModelTesting::imageItem(ModelTesting::solidImage(8, 8, colour)) }, profile.view())
                ->addToList(**history);
        }
    }

    // What the asset folder held as each request that carries assets came.
    struct Seen {
        // How many asset fields the request carried, counted over all the records it saves.
        std::size_t assets;
        // How many files lay in the folder at that moment, whichever request they belonged to.
        qsizetype filesInFolder;
        QString folder;
    };

    void watch(SyncProfile& profile)
    {
        profile.cloud->watched().setBeforeRecords([this](const SentRequest& request) {
            std::vector<QString> paths;
            for (const auto& record : request.saves)
                for (const auto& [key, value] : record.fields())
                    if (const auto* asset = std::get_if<Platform::CloudAssetFile>(&value))
                        paths.push_back(asset->path);
            // Requests without assets have no folder to look at and are not noted.
            if (paths.empty())
                return;
            const QString folder = QFileInfo(paths.front()).absolutePath();
            // Hidden and system files are counted too, so a leftover under an unusual name still
            // shows.
            const qsizetype files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size();
            // The hook may be called while the test reads the results from another thread, so both
            // collections are changed only under the lock.
            std::lock_guard lock(m_mutex);
            m_seen.push_back({ paths.size(), files, folder });
            m_paths.insert(paths.begin(), paths.end());
        });
    }

    std::vector<Seen> seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    void expectNothingLeft() const
    {
        std::lock_guard lock(m_mutex);
        // Without noted paths the loops below would check nothing and pass, so at least one upload
        // must have been seen.
        EXPECT_FALSE(m_paths.empty());
        for (const QString& path : m_paths)
            EXPECT_FALSE(QFileInfo::exists(path)) << "an archive outlived its run";
        for (const auto& one : m_seen)
            EXPECT_FALSE(QFileInfo::exists(one.folder)) << "the asset folder outlived its run";
        EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(' ').toStdString();
    }

    QTemporaryDir m_runtime;

private:
    std::optional<QByteArray> m_previousRuntime;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::set<QString> m_paths;
};

TEST_F(SyncAssetFolderTest, ARunHoldsOneRequestsArchivesAtATimeAndLeavesNone)
{
    run([&] {
        SyncProfile profile(server);
        profile.manager->setMaximumRecordsPerRequest(100);
        watch(profile);
        addImages(profile, 500);
        profile.save();
        // A run still going at the deadline holds its archives yet: that is a
        // starved machine, not a leak, and is said as such.
        ASSERT_TRUE(profile.manager->isIdle()) << "the run had not ended by the deadline";

        EXPECT_TRUE(std::holds_alternative<SyncManager::Status::Synced>(profile.manager->status().state));
        const auto requests = seen();
        // 500 images at no more than 100 records per request need at least five requests.
        ASSERT_GE(requests.size(), 5u);
        // If the archives of a first request of 100 stayed, the second would find up to 200 files
        // beside its own 100 assets. Fewer files than assets is accepted.
        for (const auto& one : requests)
            EXPECT_LE(one.filesInFolder, qsizetype(one.assets)) << "archives of another request were still there";
        expectNothingLeft();
    });
}

CloudFault delayedUpload()
{
    CloudFault fault;
    fault.kind = CloudFault::Kind::Delay;
    fault.operation = CloudOperation::ModifyRecords;
    // Long enough for the test to ask for a new run while this upload is still waiting.
    fault.delay = std::chrono::seconds(20);
    return fault;
}

CloudFault refusedUpload()
{
    CloudFault fault;
    fault.operation = CloudOperation::ModifyRecords;
    fault.code = CloudErrorCode::QuotaExceeded;
    return fault;
}

struct EndRow {
    const char* name;
    CloudFault fault;
    bool cancelled; // by a newer request while the upload waits
};

class SyncAssetFolderEndTest : public SyncAssetFolderTest, public testing::WithParamInterface<EndRow> { };

TEST_P(SyncAssetFolderEndTest, TheFolderGoesWithTheRun)
{
    run([&] {
        SyncProfile profile(server);
        watch(profile);
        // Added before the images are saved, so that it is in place when their upload comes.
        profile.cloud->faults().faults().addFault(GetParam().fault);
        addImages(profile, 50);
        if (GetParam().cancelled) {
            // Saves the view directly and turns the loop only until an upload with assets has been
            // seen. The run is then still held by its delay when sync() asks for a newer one,
            // which cancels it.
            ASSERT_TRUE(profile.view().save());
            ASSERT_TRUE(Platform::runMainLoopUntil([&] { return !seen().empty(); }));
            EXPECT_TRUE(profile.sync());
        } else {
            profile.save();
            EXPECT_TRUE(std::holds_alternative<SyncManager::Status::Failed>(profile.manager->status().state));
        }
        expectNothingLeft();
    });
}

INSTANTIATE_TEST_SUITE_P(Ends, SyncAssetFolderEndTest,
    testing::Values(EndRow { "Cancelled", delayedUpload(), true }, EndRow { "Failed", refusedUpload(), false }),
    [](const testing::TestParamInfo<EndRow>& row) { return std::string(row.param.name); });

TEST_F(SyncAssetFolderTest, AFolderLeftByAProcessThatIsGoneGoesAtTheNextStart)
{
    run([&] {
        QDir base(m_runtime.path());
        const QString prefix = Sync::SyncAssetFolder::namePrefix();
        // Nobody holds a lock on this folder, which marks its process as gone. The file inside
        // means that removing only empty folders would not be enough.
        ASSERT_TRUE(base.mkdir(prefix + "gone01"));
        QFile archive(base.filePath(prefix + "gone01/left.zip"));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.write("left by a killed run");
        archive.close();
        // A run of another process still going holds its folder's lock.
        ASSERT_TRUE(base.mkdir(prefix + "live01"));
        const int lock = ::open(QFile::encodeName(base.filePath(prefix + "live01")).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(lock, 0);
        // A flock lock belongs to the open descriptor, not to the process, so a second open of the
        // folder is refused even within this process. That lets the test stand in for another one.
        ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

        // Creating the profile is the only step before the check, so the clearing has to happen at
        // the start and not wait for a run. The lock is still held here and is released only after
        // the check.
        SyncProfile profile(server, false);

        EXPECT_EQ(runFolders(), QStringList { prefix + "live01" });
        ::close(lock);
    });
}

} // namespace
} // namespace TolvanCore
