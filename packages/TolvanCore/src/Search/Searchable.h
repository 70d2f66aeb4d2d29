#pragma once

#include <Platform/ManagedObjectContext.h>
#include <Platform/SearchIndex.h>

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace Platform {
class ManagedObject;
class ObjectID;
}

namespace TolvanCore {

// What the search index keeps of a stored item. The five item kinds (text,
// link, colour, image, file) are searchable; a plain `Snippet` and every
// other object are not.
//
// Thread: the object's context queue; reads only the item, its source
// application and, for text and files, its stored content. Nothing is cached.

// The object's store identifier as a URI; the same whatever the object's
// title or content. Empty for an object without a permanent identifier.
QString searchableIdentifier(const Platform::ManagedObject& object);

// The same URI for an identifier alone, e.g. one whose object is deleted.
// Unlike the object form, it does not check that the identifier is permanent.
QString searchableIdentifier(const Platform::ObjectID& id);

// Built fresh on every call; absent when the object is not searchable.
std::optional<Platform::SearchableAttributes> searchableAttributeSet(const Platform::ManagedObject& object);

// The two together; absent when the object is not searchable or not saved.
std::optional<Platform::SearchableItem> searchableItem(const Platform::ManagedObject& object);

// The items of the searchable objects among `objects`, in their order.
std::vector<Platform::SearchableItem> searchableItems(const std::vector<Platform::ManagedObject*>& objects);

// What `searchableItem(stored)` needs of an item's row, for
// `ManagedObjectContext::readStoredValues` over the item entity, in order.
const std::vector<std::string>& searchableKeyPaths();

// The item `searchableItem` makes of the object with these stored values,
// made without the object: what rebuilding the index walks the store with.
// Absent when the row's kind is not searchable.
std::optional<Platform::SearchableItem> searchableItem(const Platform::ManagedObjectContext::StoredValues& stored);

} // namespace TolvanCore
