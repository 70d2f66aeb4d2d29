#pragma once

#include <TolvanCore/CollectionChange.h>

#include <Platform/FetchedResultsController.h>

#include <functional>

namespace TolvanCore::detail {

// Collects a results controller's per-object callbacks into one change set
// and hands it, or `reload` when nothing publishable is left, to its handler
// when the controller finishes a batch. Section changes do not exist here:
// the controller has one section.
//
// Thread: the controller's context queue.
class FetchedResultsControllerDelegate final : public Platform::FetchedResultsControllerDelegate {
public:
    using Handler = std::function<void(const CollectionChange&)>;

    FetchedResultsControllerDelegate() = delete;
    explicit FetchedResultsControllerDelegate(Handler handler);

    const CollectionChange::Changeset& changeset() const { return m_changeset; }

    // Platform::FetchedResultsControllerDelegate
    void controllerDidChangeObject(Platform::FetchedResultsController&, Platform::ManagedObject*,
        Platform::ResultsChangeType type, std::optional<std::size_t> oldIndex,
        std::optional<std::size_t> newIndex) override;
    void controllerDidChangeContent(Platform::FetchedResultsController&, const Platform::ChangeDiff&) override;

private:
    CollectionChange::Changeset m_changeset;
    const Handler m_handler;
};

} // namespace TolvanCore::detail
