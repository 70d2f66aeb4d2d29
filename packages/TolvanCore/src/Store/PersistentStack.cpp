#include <TolvanCore/PersistentStack.h>

#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/ModelMigration.h>
#include <TolvanCore/SearchService.h>

#include <TolvanAnalytics/AnalyticsEvent.h>
#include <TolvanDI/DI.h>
#include <TolvanLogging/DIRegistrations.h>

#include <Platform/Fatal.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

#include <cstdio>
#include <cstdlib>

namespace TolvanCore {

namespace {

// A store error for the log: its message, domain and code. Store errors
// carry keys and SQLite's text, never stored values.
std::string describe(const Platform::Error& error)
{
    return error.message + " (" + std::string(Platform::errorDomainName(error.domain())) + " code "
        + std::to_string(error.code()) + ")";
}

} // namespace

PersistentStack::PersistentStack(std::shared_ptr<const Platform::ManagedObjectModel> model)
    : PersistentStack(std::move(model), coreConfiguration()[&CoreConfiguration::storeURL])
{
}

PersistentStack::PersistentStack(std::shared_ptr<const Platform::ManagedObjectModel> model,
    const std::filesystem::path& storeFile)
{
    load(std::move(model), storeFile);
    m_searchService->startIndexing(*m_container);
    // Undo and redo of other managers are none of the store's business.
    m_undoObservation = (*m_undoManager)->observe([this](Platform::UndoNotice notice) {
        if (notice == Platform::UndoNotice::DidUndo || notice == Platform::UndoNotice::DidRedo)
            saveContextOnUndoRedo();
    });
}

PersistentStack::~PersistentStack()
{
    m_undoObservation.cancel();
    if (m_container)
        m_container->viewContext().setUndoManager(nullptr);
}

void PersistentStack::load(std::shared_ptr<const Platform::ManagedObjectModel> model, const std::filesystem::path& storeFile)
{
    if (!model || !model->isFinalized())
        Platform::fatalError("Managed object model was not found");
    // A store of an older model version is upgraded here, one version at a
    // time; a failed step leaves the file as it was (fatal below).
    auto steps = tolvanMigrationSteps(model);
    auto opened = Platform::PersistentContainer::open(std::move(model), storeFile, steps);
    if (!opened)
        failToLoad(opened.error());
    m_container = std::move(opened).value();
    if (const auto& moved = m_container->damagedStoreSet())
        m_logger->error("The store was damaged; its files were moved into " + moved->filename().string()
            + " and a new store was started");
    configureViewContext();
}

const std::optional<std::filesystem::path>& PersistentStack::damagedStoreSet() const
{
    return m_container->damagedStoreSet();
}

void PersistentStack::configureViewContext()
{
    Platform::ManagedObjectContext& viewContext = m_container->viewContext();
    // Background saves (sync, search) reach the interface without a refetch;
    // the layer keeps in-memory values property by property on a conflict.
    viewContext.setAutomaticallyMergesChanges(true);
    viewContext.setUndoManager(m_undoManager.wrappedValue().get());
}

void PersistentStack::failToLoad(const Platform::Error& error)
{
    m_logger->error("Error loading local data: " + describe(error));
    (*m_analytics)->log({ "store_error", { { "error_code", error.code() }, { "error_message", error.message } } });
    // Nothing was opened or moved: the files may be sound, and the user can
    // fix what stands in the way. Leave without the event loop's teardown.
    const bool inUse = Platform::hasCode(error, Platform::ObjectStoreErrorCode::StoreInUse);
    if (inUse || Platform::hasCode(error, Platform::ObjectStoreErrorCode::Io)) {
        std::fprintf(stderr, inUse ? "tolvan: another Tolvan is already running: %s\n" : "tolvan: %s\n",
            error.message.c_str());
        std::fflush(nullptr);
        std::_Exit(inUse ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    Platform::fatalError("TolvanCore setup error: " + error.message);
}

void PersistentStack::saveContextOnUndoRedo()
{
    if (const Platform::Status saved = saveIfNeeded(m_container->viewContext()); !saved)
        m_logger->error("The undone or redone change was not saved: " + describe(saved.error()));
}

namespace {

// One logger for every context, made once by whichever thread saves first.
const TolvanLogging::Logger& contextLogger()
{
    static const std::shared_ptr<TolvanLogging::Logger> logger
        = TolvanDI::DI::resolve(TolvanLogging::loggerFactory).instantiate("ManagedObjectContext");
    return *logger;
}

} // namespace

Platform::Status saveIfNeeded(Platform::ManagedObjectContext& context)
{
    Platform::Status saved;
    context.performAndWait([&] {
        if (!context.hasChanges())
            return;
        saved = context.save(Platform::OnSaveFailure::RollBack);
        if (!saved)
            contextLogger().error("Error saving managed object context: " + describe(saved.error()));
    });
    return saved;
}

} // namespace TolvanCore
