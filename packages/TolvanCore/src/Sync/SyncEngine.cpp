/*
 * Runs the steps of sync (noting local saves, the first import, zone setup, upload and download)
 * against one store context. Nearly all store work passes through `onContext`, which starts each
 * step from a freshly reset context and hands back its status. Setup has to come before a run, and
 * `isSetupNeeded` tells the caller whether it is due. When a run finds the zone gone, it clears
 * what the change log holds of it and raises a flag, so that the caller can set up and run again.
 */
#include <TolvanCore/Sync/SyncEngine.h>

#include "Sync/ChangeLog.h"
#include "Sync/ChangeProcessor.h"
#include "Sync/InitialImport.h"
#include "Sync/LocalChangeTracker.h"
#include "Sync/LocalChangeUpload.h"
#include "Sync/RecordMapping.h"
#include "Sync/SyncStore.h"
#include "Sync/WaitingReferences.h"
#include "Sync/ZoneChangeDownload.h"
#include "Sync/ZoneSetup.h"

#include <TolvanCore/Sync/SyncAssetFolder.h>

#include <Platform/CloudError.h>
#include <Platform/ManagedObjectContext.h>

namespace TolvanCore::Sync {

using Platform::CloudErrorCode;
using Platform::ManagedObjectContext;
using Platform::Status;

// The steps of sync, all working through the one context of `store`; each
// is made with the parts it calls into.
struct SyncEngine::Impl {
    // May be null: `setUp` and `run` then refuse, while tracking, importing and clearing need only
    // the store.
    std::shared_ptr<Platform::CloudDatabase> database;
    // Members are initialised in the order declared, and later ones take references to earlier
    // ones, so this order must hold.
    SyncStore store;
    ChangeLog changeLog { store };
    WaitingReferences waiting { store, changeLog };
    RecordMapping mapping { waiting };
    ChangeProcessor processor;
    LocalChangeTracker tracker { store, changeLog, waiting, mapping };
    InitialImport initialImport { store, changeLog, mapping };
    ZoneSetup zoneSetup;
    LocalChangeUpload upload;
    ZoneChangeDownload download;
    // The current run's asset folder, emptied after each request.
    SyncAssetFolder* assetFolder { nullptr };

    Impl(Platform::PersistentContainer& container, std::shared_ptr<Platform::CloudDatabase> db,
        std::shared_ptr<UnsentKeys> unsentKeys)
        : database(std::move(db))
        , store(container)
        , processor(store, changeLog, waiting, std::move(unsentKeys))
        , zoneSetup(database, store, changeLog)
        , upload(database, store, changeLog, mapping, processor)
        , download(database, store, changeLog, waiting, processor)
    {
        // A save ends the batch of downloaded records it held, and the
        // waiting references read before it may have changed.
        store.setSettling([this](const Status& saved) {
            waiting.forget();
            changeLog.settleBatch(saved);
            processor.settleBatch(saved);
        });
    }
};

SyncEngine::SyncEngine(Platform::PersistentContainer& container, std::shared_ptr<Platform::CloudDatabase> database,
    std::shared_ptr<UnsentKeys> unsentKeys)
    : d(std::make_unique<Impl>(container, std::move(database), std::move(unsentKeys)))
{
}

SyncEngine::~SyncEngine() = default;

namespace {

// Each step starts from what the store holds now: objects this context
// read in an earlier step may have been changed by the view context since.
template<typename Engine, typename Body>
Status onContext(Engine& engine, Body&& body)
{
    ManagedObjectContext* context = engine.store.contextIfMade();
    if (!context)
        return Platform::Error { CloudErrorCode::InternalError, "no store context" };
    Status status;
    // Waits for the block to end, which is what makes capturing `status` and `body` by reference
    // sound.
    context->performAndWait([&] {
        // Made inside the block because the current folder is kept per thread: it must be set on
        // the thread that runs `body`.
        const SyncAssetFolder::Scope assets(engine.assetFolder);
        context->reset();
        engine.waiting.forget();
        status = body();
    });
    return status;
}

bool isZoneGone(const Status& status)
{
    return !status && (Platform::hasCode(status.error(), CloudErrorCode::ZoneNotFound)
               || Platform::hasCode(status.error(), CloudErrorCode::UserDeletedZone));
}

} // namespace

Status SyncEngine::track(const std::vector<Platform::SavedChanges>& saves)
{
    return onContext(*d, [&] {
        for (const auto& changes : saves)
            d->tracker.noteSaved(changes);
        // One save covers all the noted changes, even when `saves` is empty.
        return d->store.save();
    });
}

bool SyncEngine::isSetupNeeded()
{
    bool needed = true;
    // Without a context the answer stays true, and the import that follows reports the missing
    // context.
    if (ManagedObjectContext* context = d->store.contextIfMade())
        context->performAndWait([&] { needed = d->changeLog.tokenRow() == nullptr; });
    return needed;
}

Status SyncEngine::importAll()
{
    return onContext(*d, [&] { return d->initialImport.importAll(); });
}

Status SyncEngine::setUp(const Platform::CancelToken& cancel)
{
    if (!d->database)
        return Platform::Error { CloudErrorCode::NotAuthenticated, "no cloud database" };
    // A failed or cancelled request returns here, so the zone is marked as set up only once it has
    // been made.
    TOLVAN_TRY(d->zoneSetup.makeZone(cancel));
    return onContext(*d, [&] { return d->zoneSetup.markSetUp(); });
}

Status SyncEngine::run(const Platform::CancelToken& cancel)
{
    m_zoneReset = false;
    if (!d->database)
        return Platform::Error { CloudErrorCode::NotAuthenticated, "no cloud database" };
    d->upload.setMaximumRecordsPerRequest(m_maxPerRequest);
    Status status = onContext(*d, [&]() -> Status {
        // Local changes go up first; if that fails, nothing is downloaded in this run.
        TOLVAN_TRY(d->upload.upload(cancel));
        Status fetched = d->download.download(cancel, false);
        // An expired token gets one more download, with the flag set; if that expires too, its
        // error is returned.
        if (!fetched && Platform::hasCode(fetched.error(), CloudErrorCode::ChangeTokenExpired))
            fetched = d->download.download(cancel, true);
        return fetched;
    });
    if (isZoneGone(status)) {
        // Set before the log is cleared, so it holds even if clearing fails. The run still returns
        // its zone error, or the clearing's error in its place; `SyncManagerImpl` reads the flag
        // and goes one more round, two at most.
        m_zoneReset = true;
        auto forgotten = onContext(*d, [&] { return d->changeLog.forgetZone(); });
        if (!forgotten)
            return forgotten;
    }
    return status;
}

void SyncEngine::setAssetFolder(SyncAssetFolder* folder)
{
    // Borrowed, not owned: the caller must pass null before destroying the folder, and both
    // holders must change together.
    d->assetFolder = folder;
    d->upload.setAssetFolder(folder);
}

Status SyncEngine::clearBookkeeping()
{
    return onContext(*d, [&] { return d->changeLog.clearBookkeeping(); });
}

} // namespace TolvanCore::Sync
