/*
 * Shared steps for migration policies: creating the destination object for a source, leaving out
 * rows that belong to no item, and turning a stored colour into a packed number. The creating
 * helpers call the base class's createDestinationInstances by its qualified name, which bypasses
 * virtual dispatch. A policy can thus use them inside its own override without calling itself
 * again.
 */
#include "Migration/MigrationPolicySupport.h"

#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/Pinboard.h>

#include <Platform/Fatal.h>
#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/Predicate.h>

#include <QColor>

namespace TolvanCore::Migration {

Platform::Result<Platform::ManagedObject*> createDefaultDestination(Platform::MigrationPolicy& policy,
    Platform::ManagedObject& source, const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    TOLVAN_TRY(policy.Platform::MigrationPolicy::createDestinationInstances(source, mapping, manager));
    // The objects made are looked up through the manager by mapping and source. Success with a
    // null pointer means that none was made.
    const std::vector<Platform::ManagedObject*> made = manager.destinationInstances(mapping.name, { &source });
    return made.empty() ? nullptr : made.front();
}

Platform::Result<Platform::ManagedObject*> requireDefaultDestination(Platform::MigrationPolicy& policy,
    Platform::ManagedObject& source, const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    auto destination = createDefaultDestination(policy, source, mapping, manager);
    // Only success without an object is fatal; an error result goes back to the caller.
    if (destination && !*destination)
        Platform::fatalError("Can not create an instance in the destination store");
    return destination;
}

Platform::Status copyUnlessOrphan(Platform::MigrationPolicy& policy, Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager, const TolvanLogging::InjectedLogger& logger,
    std::string_view warning)
{
    // Skipping an orphan counts as success, so the migration carries on with the next row.
    if (!source.object("snippet")) {
        logger->warning(warning);
        return {};
    }
    return policy.Platform::MigrationPolicy::createDestinationInstances(source, mapping, manager);
}

// Call this only once the snippet relationships are set in the destination: until then a valid row
// has a nil snippet too and would be deleted. Nothing is saved here.
Platform::Status deleteOrphans(const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    Platform::FetchRequest request(mapping.destinationEntity);
    request.predicate = Platform::Key("snippet").isNil();
    Platform::ManagedObjectContext& destination = manager.destinationContext();
    auto orphans = destination.fetch(request);
    TOLVAN_TRY(orphans);
    for (Platform::ManagedObject* orphan : *orphans)
        destination.deleteObject(*orphan);
    return {};
}

void migrateColor(const Platform::ManagedObject& source, Platform::ManagedObject& destination)
{
    const std::optional<QColor> stored = source.transformedValue<QColor>("color");
    // Covers both a colour that is absent and one that is present but invalid, which argbValue
    // would pack as 0.
    const QColor color = stored && stored->isValid() ? *stored : Pinboard::randomColor();
    // Packed as alpha, red, green, blue from the high byte down: opaque red is 0xFFFF0000, or
    // 4294901760, which is too large for a signed 32-bit integer.
    destination.setValue("color", static_cast<qint64>(argbValue(color)));
}

} // namespace TolvanCore::Migration
