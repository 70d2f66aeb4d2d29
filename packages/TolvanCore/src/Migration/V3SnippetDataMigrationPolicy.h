#pragma once

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// SnippetData, version 2 to 3: a content record that belongs to no item is
// not carried over (with a warning), and any that ends up without an item in
// the new store is deleted once the relationships are set. Its logger is
// made on the migration's queue, on first use.
class V3SnippetDataMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;
    Platform::Status endRelationshipCreation(const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;

private:
    TolvanLogging::InjectedLogger m_logger { "V3SnippetDataMigrationPolicy" };
};

} // namespace TolvanCore
