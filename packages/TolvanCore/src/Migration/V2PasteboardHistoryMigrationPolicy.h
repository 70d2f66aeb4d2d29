#pragma once

#include <Platform/MigrationManager.h>

namespace TolvanCore {

// PasteboardHistory, version 1 to 2: the history list gets the fixed
// identifier the repositories find it by, and its fixed name. Stateless.
class V2PasteboardHistoryMigrationPolicy final : public Platform::MigrationPolicy {
public:
    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;
};

} // namespace TolvanCore
