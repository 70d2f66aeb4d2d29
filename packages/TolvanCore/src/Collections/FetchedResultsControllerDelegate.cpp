#include "FetchedResultsControllerDelegate.h"

#include <Platform/Fatal.h>

#include <algorithm>
#include <functional>

namespace TolvanCore::detail {

namespace {

std::int64_t requiredPosition(std::optional<std::size_t> index, const char* which)
{
    if (!index)
        Platform::fatalError(std::string("Results change without its ") + which + " index");
    return static_cast<std::int64_t>(*index);
}

// An update that sanitizing drops because another element moves onto its
// position would leave that element's changed content unshown.
bool updateYieldsToMoveDestination(const CollectionChange::Changeset& changeset)
{
    return std::any_of(changeset.updates.begin(), changeset.updates.end(), [&](std::int64_t position) {
        const auto& moves = changeset.moves;
        const bool isMoveSource = std::any_of(moves.begin(), moves.end(), [&](const auto& move) { return move.from == position; });
        const bool isMoveDestination = std::any_of(moves.begin(), moves.end(), [&](const auto& move) { return move.to == position; });
        return isMoveDestination && !isMoveSource;
    });
}

} // namespace

FetchedResultsControllerDelegate::FetchedResultsControllerDelegate(Handler handler)
    : m_handler(std::move(handler))
{
}

void FetchedResultsControllerDelegate::controllerDidChangeObject(Platform::FetchedResultsController&,
    Platform::ManagedObject*, Platform::ResultsChangeType type, std::optional<std::size_t> oldIndex,
    std::optional<std::size_t> newIndex)
{
    switch (type) {
    case Platform::ResultsChangeType::Insert:
        m_changeset.insertions.push_back(requiredPosition(newIndex, "new"));
        std::sort(m_changeset.insertions.begin(), m_changeset.insertions.end());
        break;
    case Platform::ResultsChangeType::Delete:
        m_changeset.deletions.push_back(requiredPosition(oldIndex, "old"));
        std::sort(m_changeset.deletions.begin(), m_changeset.deletions.end(), std::greater<>());
        break;
    case Platform::ResultsChangeType::Move:
        m_changeset.moves.push_back({ requiredPosition(oldIndex, "old"), requiredPosition(newIndex, "new") });
        break;
    case Platform::ResultsChangeType::Update:
        m_changeset.updates.push_back(requiredPosition(oldIndex, "old"));
        std::sort(m_changeset.updates.begin(), m_changeset.updates.end());
        break;
    }
}

void FetchedResultsControllerDelegate::controllerDidChangeContent(Platform::FetchedResultsController&,
    const Platform::ChangeDiff&)
{
    const bool losesUpdate = updateYieldsToMoveDestination(m_changeset);
    m_changeset.sanitize();
    CollectionChange change = losesUpdate || m_changeset.isEmpty() ? CollectionChange::reload() : CollectionChange(m_changeset);
    m_changeset = {};
    m_handler(change);
}

} // namespace TolvanCore::detail
