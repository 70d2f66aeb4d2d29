#include <TolvanCore/CollectionChange.h>

#include <algorithm>
#include <functional>

namespace TolvanCore {

namespace {

std::string joined(const std::vector<std::int64_t>& positions)
{
    std::string text;
    for (std::int64_t position : positions) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(position);
    }
    return text;
}

bool contains(const std::vector<std::int64_t>& positions, std::int64_t position)
{
    return std::find(positions.begin(), positions.end(), position) != positions.end();
}

} // namespace

CollectionChange::Changeset::Changeset(std::vector<std::int64_t> deletedPositions,
    std::vector<std::int64_t> insertedPositions, std::vector<Move> movedPositions, std::vector<std::int64_t> updatedPositions)
    : deletions(std::move(deletedPositions))
    , insertions(std::move(insertedPositions))
    , moves(std::move(movedPositions))
    , updates(std::move(updatedPositions))
{
    std::sort(deletions.begin(), deletions.end(), std::greater<>());
    std::sort(insertions.begin(), insertions.end());
    std::sort(updates.begin(), updates.end());
}

void CollectionChange::Changeset::sanitize()
{
    // A batch update treats an update as delete-and-insert in place, which a
    // move on the same position contradicts.
    std::erase_if(updates, [&](std::int64_t position) {
        return std::any_of(moves.begin(), moves.end(),
            [&](const Move& move) { return move.from == position || move.to == position; });
    });

    std::vector<std::int64_t> sources;
    sources.reserve(moves.size());
    for (const Move& move : moves)
        sources.push_back(move.from);
    std::sort(sources.begin(), sources.end());
    const bool leavesTwice = std::adjacent_find(sources.begin(), sources.end()) != sources.end();
    const bool sourceIsInserted
        = std::any_of(sources.begin(), sources.end(), [&](std::int64_t from) { return contains(insertions, from); });
    if (leavesTwice || sourceIsInserted)
        *this = Changeset();
}

std::string CollectionChange::Changeset::debugDescription() const
{
    std::vector<std::string> parts;
    if (!deletions.empty())
        parts.push_back("deletions: [" + joined(deletions) + "]");
    if (!insertions.empty())
        parts.push_back("insertions: [" + joined(insertions) + "]");
    if (!moves.empty()) {
        std::string text;
        for (const Move& move : moves) {
            if (!text.empty())
                text += ", ";
            text += "(" + std::to_string(move.from) + " \u2192 " + std::to_string(move.to) + ")";
        }
        parts.push_back("moves: [" + text + "]");
    }
    if (!updates.empty())
        parts.push_back("updates: [" + joined(updates) + "]");

    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += ", ";
        text += part;
    }
    return text;
}

std::string CollectionChange::debugDescription() const
{
    if (!m_changeset)
        return ".reload";
    return ".changeset(" + m_changeset->debugDescription() + ")";
}

} // namespace TolvanCore
