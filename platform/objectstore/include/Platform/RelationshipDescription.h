#pragma once

#include <string>

namespace Platform {

class EntityDescription;

// What deleting the source object does to the objects this relationship
// points to: Nullify takes the deleted object out of their inverse, Cascade
// deletes them too, Deny makes the save fail while any remain.
enum class DeleteRule { Nullify, Cascade, Deny };

// One relationship of an entity, declared by the model's author. Every
// relationship names its inverse; the model checks that the two agree. The
// fields after the marker are filled in when the model is finalized.
struct RelationshipDescription {
    std::string name {};
    std::string destination {}; // entity name
    std::string inverse {}; // relationship name on the destination
    bool isToMany { false };
    DeleteRule deleteRule { DeleteRule::Nullify };
    bool isOptional { true }; // to-one only: a save fails while it is empty

    // -- set by ManagedObjectModel::finalize --
    const EntityDescription* entity { nullptr }; // the declaring entity
    const EntityDescription* destinationEntity { nullptr };
    const RelationshipDescription* inverseRelationship { nullptr };
    // To-one: index into an object's to-one slots; to-many: into its to-many slots.
    int slot { -1 };
    // To-one: the foreign-key column in the declaring entity's table.
    std::string column {};
    // Many-to-many: the join table, and whether this side's key is column "a".
    std::string joinTable {};
    bool isJoinOwner { false };

    bool isManyToMany() const;
};

} // namespace Platform
