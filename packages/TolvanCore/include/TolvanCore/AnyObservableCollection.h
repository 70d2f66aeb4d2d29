#pragma once

#include <TolvanCore/ObservableCollection.h>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace TolvanCore {

// Any observable collection behind one type, so that views receive
// collections without knowing their source. It answers every read through
// three handlers fixed at construction; wrapping a collection makes handlers
// that hold it strongly, so the wrapper keeps its source alive.
//
// Thread: the main thread, like its source.
template<typename Element>
class AnyObservableCollection final : public ObservableCollection<Element> {
public:
    using Index = typename ObservableCollection<Element>::Index;
    using NumberOfElementsHandler = std::function<Index()>;
    using ElementAtIndexHandler = std::function<Element(Index)>;
    using ChangesetPublisherHandler = std::function<Platform::Publisher<CollectionChange>()>;

    AnyObservableCollection(NumberOfElementsHandler numberOfElementsHandler, ElementAtIndexHandler elementAtIndexHandler,
        ChangesetPublisherHandler changesetPublisherHandler)
        : m_numberOfElementsHandler(std::move(numberOfElementsHandler))
        , m_elementAtIndexHandler(std::move(elementAtIndexHandler))
        , m_changesetPublisherHandler(std::move(changesetPublisherHandler))
    {
    }

    // Forwards the three operations to `collection`, which it keeps alive.
    explicit AnyObservableCollection(std::shared_ptr<const ObservableCollection<Element>> collection)
        : AnyObservableCollection([collection] { return collection->numberOfElements(); },
              [collection](Index index) { return collection->elementAtIndex(index); },
              [collection] { return collection->changesetPublisher(); })
    {
    }

    AnyObservableCollection(const AnyObservableCollection&) = delete;
    AnyObservableCollection& operator=(const AnyObservableCollection&) = delete;

    // ObservableCollection
    Index numberOfElements() const override { return m_numberOfElementsHandler(); }
    Element elementAtIndex(Index index) const override { return m_elementAtIndexHandler(index); }
    // Asks the source anew on every read.
    Platform::Publisher<CollectionChange> changesetPublisher() const override { return m_changesetPublisherHandler(); }

private:
    const NumberOfElementsHandler m_numberOfElementsHandler;
    const ElementAtIndexHandler m_elementAtIndexHandler;
    const ChangesetPublisherHandler m_changesetPublisherHandler;
};

// The collection itself when it already is an AnyObservableCollection of the
// same element type; a new wrapper over it otherwise.
template<typename Element>
std::shared_ptr<AnyObservableCollection<Element>> eraseToAnyObservableCollection(
    std::shared_ptr<ObservableCollection<Element>> collection)
{
    if (auto erased = std::dynamic_pointer_cast<AnyObservableCollection<Element>>(collection))
        return erased;
    return std::make_shared<AnyObservableCollection<Element>>(
        std::shared_ptr<const ObservableCollection<Element>>(std::move(collection)));
}

template<typename Collection>
    requires std::derived_from<Collection, ObservableCollection<typename Collection::value_type>>
std::shared_ptr<AnyObservableCollection<typename Collection::value_type>> eraseToAnyObservableCollection(
    std::shared_ptr<Collection> collection)
{
    using Element = typename Collection::value_type;
    return eraseToAnyObservableCollection(std::shared_ptr<ObservableCollection<Element>>(std::move(collection)));
}

} // namespace TolvanCore
