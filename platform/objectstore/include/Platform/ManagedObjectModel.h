#pragma once

#include <Platform/EntityDescription.h>
#include <Platform/Result.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform {

// The schema of a store, declared in code: entities with their attributes,
// relationships and classes, and a version number that the store records
// (PRAGMA user_version) so that an older store is migrated on opening.
//
// Built on one thread, then finalized; a finalized model is immutable and may
// be shared by every thread (hold it in a shared_ptr<const ...>). Object ids
// point into it, so it must outlive them.
//
//   auto model = std::make_shared<ManagedObjectModel>(1);
//   model->addEntity("Item").addAttribute({ .name = "title", .type = AttributeType::String });
//   if (auto status = model->finalize(); !status) ...
class ManagedObjectModel {
public:
    explicit ManagedObjectModel(int version);
    ManagedObjectModel(const ManagedObjectModel&) = delete;
    ManagedObjectModel& operator=(const ManagedObjectModel&) = delete;

    // The parent must be declared (before finalize) under that name.
    EntityDescription& addEntity(std::string name, std::string parentName = {});

    // Resolves parents, destinations and inverses, checks every name (they
    // become SQL identifiers) and lays out slots, columns and tables.
    [[nodiscard]] Status finalize();
    bool isFinalized() const { return m_finalized; }

    int version() const { return m_version; }
    const EntityDescription* entity(std::string_view name) const;
    const EntityDescription* entityWithCode(int code) const;
    // In declaration order.
    std::vector<const EntityDescription*> entities() const;
    std::vector<const EntityDescription*> rootEntities() const;
    // Every many-to-many pair once, by its owning side.
    std::vector<const RelationshipDescription*> joinRelationships() const;

    // Names that may become entity, attribute and relationship names.
    static bool isValidName(std::string_view name);

private:
    Status resolveEntities();
    Status resolveProperties(EntityDescription& entity);
    Status resolveRelationships();
    Status checkColumns();

    int m_version;
    bool m_finalized { false };
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    std::unordered_map<std::string, EntityDescription*> m_entitiesByName;
};

} // namespace Platform
