#pragma once

#include <Platform/ManagedObjectModel.h>
#include <Platform/MigrationManager.h>

#include <memory>
#include <vector>

namespace TolvanCore {

// The stored model has six versions; stores written by versions 1 to 5 are
// upgraded one version at a time when the store is opened.
//
// What changed:
// - 1 to 2: an application's icon was an archived image object and becomes
//   PNG data; the history list gets its fixed identifier and name.
// - 2 to 3: content records and file references that belong to no item are
//   not carried over.
// - 3 to 4: the colours of applications, colour items and pinboards were
//   archived colour objects and become packed integers; oversized image
//   previews are redrawn smaller; file references are gone (an item keeps its
//   files in its content); the sync's bookkeeping entities are new.
// - 4 to 5: every item gets its content digest, which names its sync record
//   (a CRC-style checksum collides too often to name records); the sync's
//   pending references are new. Every item is kept.
// - 5 to 6: a plain text of at most 500 units no longer stores its preview
//   beside its content (the item reads it from the content); every other
//   preview is kept as it was. The columns are the same.

// The finalized model of an older version (1 to 5), made once and shared.
// Objects of versions 1 to 3 are plain managed objects: only the migration
// reads them; versions 4 and 5 keep the current classes. Fatal for any other
// version (a programming error).
std::shared_ptr<const Platform::ManagedObjectModel> legacyTolvanModel(int version);

// The steps that bring a store of version 1 to 5 up to `current`, one per
// version, with the entity mappings and their policies. `current` must be a
// model of the current version (makeTolvanModel()); for a model of any other
// version there are no steps. Each call makes new policies.
std::vector<Platform::MigrationStep> tolvanMigrationSteps(std::shared_ptr<const Platform::ManagedObjectModel> current);

} // namespace TolvanCore
