#include <TolvanCore/FetchedResultsCollection.h>

#include "FetchedResultsControllerDelegate.h"

#include <Platform/FetchedResultsController.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/Publishers.h>
#include <Platform/PassthroughSubject.h>
#include <TolvanLogging/InjectedLogger.h>

#include <optional>

namespace TolvanCore::detail {

struct FetchedResultsSource::Private {
    Private(Platform::FetchRequest request, std::shared_ptr<Platform::ManagedObjectContext> context)
        : managedObjectContext(std::move(context))
        , delegate([this](const CollectionChange& change) { collect(change); })
        , controller(*managedObjectContext, std::move(request))
    {
    }

    void collect(const CollectionChange& change)
    {
        // A batch still pending when the next one arrives cannot be expressed
        // in the newer batch's positions, so the subscribers re-read instead.
        pendingChange = pendingChange ? CollectionChange::reload() : change;
    }

    void publishPendingChange()
    {
        std::optional<CollectionChange> change = std::move(pendingChange);
        pendingChange.reset();
        if (change)
            changeSubject.send(*change);
    }

    TolvanLogging::InjectedLogger logger { "FetchedResultsCollection" };
    // Declared first so that it outlives the controller, which must go first.
    std::shared_ptr<Platform::ManagedObjectContext> managedObjectContext;
    Platform::PassthroughSubject<CollectionChange> changeSubject;
    std::optional<CollectionChange> pendingChange;
    FetchedResultsControllerDelegate delegate;
    Platform::FetchedResultsController controller;
    Platform::CancellableSet cancellables;
};

FetchedResultsSource::FetchedResultsSource(Platform::FetchRequest request,
    std::shared_ptr<Platform::ManagedObjectContext> context)
{
    if (!context)
        Platform::fatalError("FetchedResultsCollection needs a managed object context");
    d = std::make_unique<Private>(std::move(request), std::move(context));
    d->controller.setDelegate(&d->delegate);
    if (auto fetched = d->controller.performFetch(); !fetched)
        d->logger->error("Error performing fetch: " + fetched.error().message);

    Private* state = d.get();
    d->cancellables.insert(
        d->managedObjectContext->observeDidSave([state](const Platform::DidSaveNotice&) { state->publishPendingChange(); }));
    d->cancellables.insert(
        d->managedObjectContext->observeDidMerge([state](const Platform::DidMergeNotice&) { state->publishPendingChange(); }));
}

FetchedResultsSource::~FetchedResultsSource() = default;

std::int64_t FetchedResultsSource::numberOfElements() const
{
    return static_cast<std::int64_t>(d->controller.numberOfObjects());
}

Platform::ManagedObject& FetchedResultsSource::objectAt(std::int64_t index) const
{
    const auto size = d->controller.numberOfObjects();
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        Platform::fatalError("Index " + std::to_string(index) + " out of range 0..<" + std::to_string(size));
    return *d->controller.objectAt(static_cast<std::size_t>(index));
}

Platform::Publisher<CollectionChange> FetchedResultsSource::changesetPublisher() const
{
    return Platform::merge(Platform::Just(CollectionChange::reload()), d->changeSubject.publisher());
}

const Platform::FetchRequest& FetchedResultsSource::fetchRequest() const
{
    return d->controller.fetchRequest();
}

Platform::ManagedObjectContext& FetchedResultsSource::managedObjectContext() const
{
    return *d->managedObjectContext;
}

} // namespace TolvanCore::detail
