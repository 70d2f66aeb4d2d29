#pragma once

#include <Platform/Result.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {

class DispatchQueue;
class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
class ManagedObjectModel;
class MigrationManager;
class PersistentContainer;

// How one entity's objects become objects of the next model version.
struct EntityMapping;

// The two steps a mapping's policy can take over. The defaults make one
// destination object per source object with every attribute and
// relationship copied by name (relationships after all objects exist);
// a policy overrides what a plain copy cannot do.
class MigrationPolicy {
public:
    virtual ~MigrationPolicy() = default;

    // Makes the destination object(s) for one source object and associates
    // them with it (MigrationManager::associate). Making none drops the object.
    virtual Status createDestinationInstances(ManagedObject& source, const EntityMapping& mapping, MigrationManager& manager);
    // Runs once per mapping after every relationship of the step was set.
    virtual Status endRelationshipCreation(const EntityMapping& mapping, MigrationManager& manager);
};

struct EntityMapping {
    std::string name;
    std::string sourceEntity; // exactly this entity's objects, not its sub-entities'
    std::string destinationEntity;
    std::shared_ptr<MigrationPolicy> policy; // null: the default policy
};

// One version step: v -> v + 1.
struct MigrationStep {
    std::shared_ptr<const ManagedObjectModel> source;
    std::shared_ptr<const ManagedObjectModel> destination;
    // Empty: every source entity maps to the destination entity of the same
    // name (entities without one are dropped). Otherwise exactly these.
    std::vector<EntityMapping> mappings;
};

// Runs the steps that bring an older store file to the current model: each
// step reads the store through a context of the source model and writes a
// new file through a context of the destination model; after the last step
// the new file replaces the old one in one rename, once it holds no
// write-ahead log, passed its check and was flushed to disk. Any failure
// leaves the old file untouched (and removes the new one) and reports the
// error. External content is carried by reference (its file neither read nor
// copied) and a stored value the old model cannot decode is carried as it
// is; a step that would drop such a value fails instead.
//
// Thread: migrateStore runs synchronously on the caller's thread; the
// policies run on a private queue of the migration, with both contexts.
class MigrationManager {
public:
    // Migrates `storeFile` from `fromVersion` through the steps (one per
    // version, in order) to the last step's destination version.
    [[nodiscard]] static Status migrateStore(const std::filesystem::path& storeFile, int fromVersion,
        const std::vector<MigrationStep>& steps);

    // -- for policies --
    ManagedObjectContext& sourceContext() { return *m_source; }
    ManagedObjectContext& destinationContext() { return *m_destination; }
    const MigrationStep& step() const { return m_step; }
    void associate(ManagedObject& source, ManagedObject& destination, const EntityMapping& mapping);
    // The destination objects made for these source objects by the named mapping.
    std::vector<ManagedObject*> destinationInstances(const std::string& mappingName, const std::vector<ManagedObject*>& sources) const;
    // The destination objects made for this source object by any mapping.
    std::vector<ManagedObject*> destinationInstances(const ManagedObject& source) const;

    ~MigrationManager();

private:
    MigrationManager(const MigrationStep& step, std::unique_ptr<PersistentContainer> source,
        std::unique_ptr<PersistentContainer> destination, std::unique_ptr<ManagedObjectContext> sourceContext,
        std::unique_ptr<ManagedObjectContext> destinationContext);
    struct StepIdentities {
        QString source;
        QString destination;
    };
    static Status runStep(const std::filesystem::path& from, const std::filesystem::path& to,
        const std::filesystem::path& finalStore, const MigrationStep& step, DispatchQueue& queue, StepIdentities& identities);
    Status run();
    Status copyRelationships(ManagedObject& source, ManagedObject& destination);

    const MigrationStep& m_step;
    std::unique_ptr<PersistentContainer> m_sourceContainer;
    std::unique_ptr<PersistentContainer> m_destinationContainer;
    std::unique_ptr<ManagedObjectContext> m_source;
    std::unique_ptr<ManagedObjectContext> m_destination;
    std::vector<EntityMapping> m_mappings;
    std::unordered_map<const ManagedObject*, std::vector<std::pair<std::string, ManagedObject*>>> m_destinationsBySource;
    std::vector<std::pair<ManagedObject*, ManagedObject*>> m_pairs;
};

} // namespace Platform
