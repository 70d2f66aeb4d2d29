#pragma once

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/ManagedObject.h>
#include <Platform/MigrationManager.h>
#include <Platform/Result.h>

#include <string_view>

// What several migration policies share. Everything here runs on the
// migration's queue, with the manager's source objects and destination
// context.
namespace TolvanCore::Migration {

// Lets the platform's own step make the destination objects of `source`
// (through `policy`'s base class, so no override runs again), then answers
// the first object that the mapping made for it: null when it made none. An
// error of the platform's step is passed on unchanged.
[[nodiscard]] Platform::Result<Platform::ManagedObject*> createDefaultDestination(Platform::MigrationPolicy& policy,
    Platform::ManagedObject& source, const Platform::EntityMapping& mapping, Platform::MigrationManager& manager);

// The same, for policies to which a missing destination object is a broken
// platform rather than bad data: stops the process with "Can not create an
// instance in the destination store".
[[nodiscard]] Platform::Result<Platform::ManagedObject*> requireDefaultDestination(Platform::MigrationPolicy& policy,
    Platform::ManagedObject& source, const Platform::EntityMapping& mapping, Platform::MigrationManager& manager);

// Lets the platform's own step copy `source` (through `policy`'s base class)
// unless it belongs to no item ("snippet" is empty): such a record is left
// behind, with `warning` in the log.
[[nodiscard]] Platform::Status copyUnlessOrphan(Platform::MigrationPolicy& policy, Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager, const TolvanLogging::InjectedLogger& logger,
    std::string_view warning);

// Deletes every destination object of the mapping's entity that belongs to
// no item ("snippet" is empty). A fetch error is passed on.
[[nodiscard]] Platform::Status deleteOrphans(const Platform::EntityMapping& mapping, Platform::MigrationManager& manager);

// Sets the destination's "color" to the packed form of the source's archived
// colour, or of a random pinboard palette colour when the source has none
// (absent, or a colour without an RGB form).
void migrateColor(const Platform::ManagedObject& source, Platform::ManagedObject& destination);

} // namespace TolvanCore::Migration
