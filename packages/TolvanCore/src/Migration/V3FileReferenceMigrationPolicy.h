#pragma once

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// FileReference, version 2 to 3: a file reference that belongs to no item is
// not carried over (with a warning); the others are copied as they are.
// Its logger is made on the migration's queue, on first use.
class V3FileReferenceMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;

private:
    TolvanLogging::InjectedLogger m_logger { "V3FileReferenceMigrationPolicy" };
};

} // namespace TolvanCore
