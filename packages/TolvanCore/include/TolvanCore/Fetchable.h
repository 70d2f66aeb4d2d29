#pragma once

#include <TolvanDI/TypeName.h>

#include <Platform/Fatal.h>
#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/Predicate.h>
#include <Platform/Result.h>
#include <Platform/SortDescriptor.h>
#include <Platform/Value.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace TolvanCore {

// What a fetch accepts as its filter: a predicate as it is, or a map from
// attribute name to value, every entry "key == value", joined by AND.
using PredicateValue = std::variant<Platform::Predicate, std::map<std::string, Platform::Value>>;

// What a fetch accepts as its order: descriptors as they are, one descriptor,
// a text ("timestamp DESC,title": entries split at every "," and not trimmed,
// each read by makeSortDescriptor), or a one-entry map from key to order.
using SortValue = std::variant<std::vector<Platform::SortDescriptor>, Platform::SortDescriptor, std::string,
    std::map<std::string, std::string>>;

Platform::Predicate makePredicate(const PredicateValue& value);
std::vector<Platform::SortDescriptor> makeSortDescriptors(const SortValue& value);
// "key": ascending; "key ORDER ...": ascending only when ORDER is exactly
// "ASC" (anything else, "asc" too, is descending); later words are ignored.
Platform::SortDescriptor makeSortDescriptor(const std::string& text);
// {key: order}: descending when the order, upper-cased, is "DESC". The map
// holds one entry; with more, the first key in map order counts, and an empty
// map sorts by nothing (an empty key path, which the fetch refuses).
Platform::SortDescriptor makeSortDescriptor(const std::map<std::string, std::string>& entry);

struct FetchOptions {
    // Replaces the class's default filter; absent keeps it.
    std::optional<PredicateValue> predicate {};
    // Replaces the class's default order; absent keeps it.
    std::optional<SortValue> sort {};
    // Absent: every match.
    std::optional<std::size_t> limit {};
    std::size_t offset { 0 };
};

namespace detail {
[[noreturn]] void failFetchedObjectCast(const Platform::ManagedObject& object, const std::string& entityName);
}

// The class-level store operations of an entity class T. Its entity is named
// after the class, without namespace (the model names every entity after its
// class, as each class's kEntityName spells out). T may declare
// `static std::optional<Platform::Predicate> defaultPredicate()` and
// `static std::vector<Platform::SortDescriptor> defaultSortDescriptors()`;
// a subclass inherits its parent's.
//
// Each operation runs on the given context's queue and waits (inline when
// already there), so any thread may call it; the objects belong to that
// context and are used on its queue.
//
// Two forms of every operation: the *Result forms tell a failed fetch from
// "no match"; the plain forms answer empty, null or 0 on failure and report
// nothing. Any path that creates, deletes, moves or renumbers objects from
// the answer must use a *Result form and stop on an error, so a failing
// store never makes duplicates or loses data: finding or creating an
// application, the current device or the history list, the item builder's
// lookup by checksum, the first-run "no pinboard yet" count, the next
// display order of a list, the colour migration, trimming and the sync. The
// plain forms are for answers that only feed what is shown.
template<typename T>
struct Fetchable {
    static const std::string& entityName() { return TolvanDI::typeName<T>(); }

    // The entity's request with the class's default filter and order and a
    // batch size of 20; touches no context.
    static Platform::FetchRequest fetchRequest()
    {
        Platform::FetchRequest request(entityName());
        if constexpr (requires { T::defaultSortDescriptors(); })
            request.sortDescriptors = T::defaultSortDescriptors();
        if constexpr (requires { T::defaultPredicate(); })
            request.predicate = T::defaultPredicate();
        request.fetchBatchSize = 20;
        return request;
    }

    [[nodiscard]] static Platform::Result<std::vector<T*>> fetchResult(Platform::ManagedObjectContext& context,
        const FetchOptions& options = {})
    {
        Platform::FetchRequest request = fetchRequest();
        if (options.predicate)
            request.predicate = makePredicate(*options.predicate);
        if (options.sort)
            request.sortDescriptors = makeSortDescriptors(*options.sort);
        request.fetchLimit = options.limit.value_or(0);
        request.fetchOffset = options.offset;
        std::optional<Platform::Result<std::vector<Platform::ManagedObject*>>> fetched;
        context.performAndWait([&] { fetched.emplace(context.fetch(request)); });
        TOLVAN_TRY(*fetched);
        std::vector<T*> objects;
        objects.reserve((*fetched)->size());
        for (Platform::ManagedObject* object : **fetched)
            objects.push_back(cast(object));
        return objects;
    }

    static std::vector<T*> fetch(Platform::ManagedObjectContext& context, const FetchOptions& options = {})
    {
        return fetchResult(context, options).valueOr({});
    }

    // The first match in the class's default order; null when nothing matches.
    [[nodiscard]] static Platform::Result<T*> fetchFirstResult(Platform::ManagedObjectContext& context,
        std::optional<PredicateValue> predicate = std::nullopt)
    {
        auto found = fetchResult(context, { .predicate = std::move(predicate), .limit = 1 });
        TOLVAN_TRY(found);
        return found->empty() ? nullptr : found->front();
    }

    static T* fetchFirst(Platform::ManagedObjectContext& context, std::optional<PredicateValue> predicate = std::nullopt)
    {
        return fetchFirstResult(context, std::move(predicate)).valueOr(nullptr);
    }

    // Counts in the store; materialises no objects.
    [[nodiscard]] static Platform::Result<std::size_t> countResult(Platform::ManagedObjectContext& context,
        std::optional<PredicateValue> predicate = std::nullopt)
    {
        Platform::FetchRequest request = fetchRequest();
        if (predicate)
            request.predicate = makePredicate(*predicate);
        std::optional<Platform::Result<std::size_t>> counted;
        context.performAndWait([&] { counted.emplace(context.count(request)); });
        return std::move(*counted);
    }

    static std::size_t count(Platform::ManagedObjectContext& context, std::optional<PredicateValue> predicate = std::nullopt)
    {
        return countResult(context, std::move(predicate)).valueOr(0);
    }

private:
    // The model makes the entity's objects of its class, so another class
    // here is a model that contradicts its classes: a programming error.
    static T* cast(Platform::ManagedObject* object)
    {
        auto* typed = dynamic_cast<T*>(object);
        if (!typed)
            detail::failFetchedObjectCast(*object, entityName());
        return typed;
    }
};

} // namespace TolvanCore
