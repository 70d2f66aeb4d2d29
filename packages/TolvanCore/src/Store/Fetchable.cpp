/*
 * Turns the loose forms in which a fetch may state its filter and order into predicates and sort
 * descriptors. makePredicate takes a ready predicate or a map of keys and values;
 * makeSortDescriptors takes descriptors, text or a map, and passes the last two on to the
 * makeSortDescriptor overloads. The functions keep no state, and malformed sort text is not
 * reported but falls back to a default order.
 */
#include <TolvanCore/Fetchable.h>

#include <Platform/ManagedObject.h>

#include <algorithm>
#include <cctype>

namespace TolvanCore {

namespace {

// Every piece between separators, empty ones included.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        // Text without a separator gives one piece, the whole text, and empty text gives one empty
        // piece, so the result is never empty.
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

} // namespace

Platform::Predicate makePredicate(const PredicateValue& value)
{
    if (const auto* predicate = std::get_if<Platform::Predicate>(&value))
        return *predicate;
    std::vector<Platform::Predicate> conditions;
    // Each map entry becomes an equality test, and an object must meet all of them to match.
    for (const auto& [key, object] : std::get<std::map<std::string, Platform::Value>>(value))
        conditions.push_back(Platform::Key(key) == object);
    return Platform::Predicate::allOf(std::move(conditions));
}

Platform::SortDescriptor makeSortDescriptor(const std::string& text)
{
    const auto parts = split(text, ' ');
    // A key without an order ascends: "title" sorts up, while "title DESC" splits into two parts
    // and sorts down.
    if (parts.size() < 2)
        return { text, Platform::SortOrder::Ascending };
    // Only the exact "ASC" ascends; the map form below is the lenient one.
    return { parts[0], parts[1] == "ASC" ? Platform::SortOrder::Ascending : Platform::SortOrder::Descending };
}

Platform::SortDescriptor makeSortDescriptor(const std::map<std::string, std::string>& entry)
{
    if (entry.empty())
        return {};
    // One entry gives one descriptor. The map is ordered by key, so of "b" and "a" the entry for
    // "a" is used and the other ignored.
    const auto& [key, order] = *entry.begin();
    std::string upper = order;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return { key, upper == "DESC" ? Platform::SortOrder::Descending : Platform::SortOrder::Ascending };
}

std::vector<Platform::SortDescriptor> makeSortDescriptors(const SortValue& value)
{
    return std::visit(
        [](const auto& alternative) -> std::vector<Platform::SortDescriptor> {
            using Alternative = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<Alternative, std::vector<Platform::SortDescriptor>>) {
                return alternative;
            } else if constexpr (std::is_same_v<Alternative, Platform::SortDescriptor>) {
                return { alternative };
            } else if constexpr (std::is_same_v<Alternative, std::string>) {
                std::vector<Platform::SortDescriptor> descriptors;
                // The order of the pieces is the sort priority: "kind ASC,title DESC" sorts by
                // kind first, then by title within a kind.
                for (const std::string& piece : split(alternative, ','))
                    descriptors.push_back(makeSortDescriptor(piece));
                return descriptors;
            } else {
                return { makeSortDescriptor(alternative) };
            }
        },
        value);
}

namespace detail {

void failFetchedObjectCast(const Platform::ManagedObject& object, const std::string& entityName)
{
    Platform::fatalError("Fetched " + object.description().toStdString() + " is not of the class of " + entityName);
}

} // namespace detail

} // namespace TolvanCore
