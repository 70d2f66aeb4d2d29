#pragma once

#include <TolvanCore/ObservableCollection.h>

#include <Platform/Fatal.h>
#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Platform {
class ManagedObjectContext;
}

namespace TolvanCore {

namespace detail {

// The untyped work of FetchedResultsCollection: one results controller over
// the request, its changes collected per batch and published at the next
// save or merge of the context.
class FetchedResultsSource final {
public:
    FetchedResultsSource(Platform::FetchRequest request, std::shared_ptr<Platform::ManagedObjectContext> context);
    ~FetchedResultsSource();
    FetchedResultsSource(const FetchedResultsSource&) = delete;
    FetchedResultsSource& operator=(const FetchedResultsSource&) = delete;

    std::int64_t numberOfElements() const;
    Platform::ManagedObject& objectAt(std::int64_t index) const;
    Platform::Publisher<CollectionChange> changesetPublisher() const;
    const Platform::FetchRequest& fetchRequest() const;
    Platform::ManagedObjectContext& managedObjectContext() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The store's view context, from the container.
std::shared_ptr<Platform::ManagedObjectContext> injectedManagedObjectContext();

// The collection's element as its class; an object of another class means
// the request and the class disagree, which is fatal.
template<typename T>
T* elementAs(Platform::ManagedObject& object, const char* role)
{
    if constexpr (std::is_same_v<T, Platform::ManagedObject>) {
        return &object;
    } else {
        T* typed = dynamic_cast<T*>(&object);
        if (!typed)
            Platform::fatalError(std::string(role) + " object " + object.description().toStdString()
                + " is not of the collection's class");
        return typed;
    }
}

} // namespace detail

// The live result of one fetch: the matching objects in the request's sort
// order, as an observable collection of `T*`. The fetch runs in the
// constructor. Each batch of changes the context processes updates the
// elements at once and is kept as one pending CollectionChange; the next
// save of the context, or merge of another context's save into it, publishes
// it. Every subscriber first receives `reload`.
//
// Two batches processed before one save publish `reload` (the first batch's
// positions would otherwise be lost). A batch a collection view could not
// apply safely is published as `reload` too.
//
// Errors: a fetch that fails is logged ("Error performing fetch: " and the
// error) and leaves the collection empty and silent; the process goes on.
//
// Thread: the context's queue (the main thread for the view context). Element
// pointers belong to the context; destroy the collection before its context.
template<typename T>
    requires std::derived_from<T, Platform::ManagedObject>
class FetchedResultsCollection final : public ObservableCollection<T*> {
public:
    using Index = typename ObservableCollection<T*>::Index;

    // Over the store's view context, resolved from the container.
    explicit FetchedResultsCollection(Platform::FetchRequest request)
        : FetchedResultsCollection(std::move(request), detail::injectedManagedObjectContext())
    {
    }
    FetchedResultsCollection(Platform::FetchRequest request, std::shared_ptr<Platform::ManagedObjectContext> context)
        : m_source(std::move(request), std::move(context))
    {
    }

    const Platform::FetchRequest& fetchRequest() const { return m_source.fetchRequest(); }
    Platform::ManagedObjectContext& managedObjectContext() const { return m_source.managedObjectContext(); }

    // ObservableCollection
    Index numberOfElements() const override { return m_source.numberOfElements(); }
    T* elementAtIndex(Index index) const override { return detail::elementAs<T>(m_source.objectAt(index), "Fetched"); }
    Platform::Publisher<CollectionChange> changesetPublisher() const override { return m_source.changesetPublisher(); }

private:
    detail::FetchedResultsSource m_source;
};

} // namespace TolvanCore
