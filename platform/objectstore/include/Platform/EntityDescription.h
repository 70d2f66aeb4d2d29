#pragma once

#include <Platform/AttributeDescription.h>
#include <Platform/RelationshipDescription.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform {

class ManagedObject;
class ManagedObjectModel;

// One entity of a model: its attributes and relationships, its parent (single
// inheritance) and the C++ class its objects are made of. A sub-entity has
// every property of its parent, at the same slots, and lives in its root
// entity's table. Declared through ManagedObjectModel; read-only once the
// model is finalized.
class EntityDescription {
public:
    using Factory = std::function<std::unique_ptr<ManagedObject>()>;

    EntityDescription(const EntityDescription&) = delete;
    EntityDescription& operator=(const EntityDescription&) = delete;

    // -- declaring --
    EntityDescription& addAttribute(AttributeDescription attribute);
    EntityDescription& addRelationship(RelationshipDescription relationship);
    // Abstract entities cannot be inserted; their sub-entities can.
    EntityDescription& setAbstract(bool isAbstract);
    // The class that objects of this entity (and of sub-entities without a
    // class of their own) are made of. Its hooks (awakeFromInsert, willSave)
    // are the entity's hooks.
    template<typename T>
    EntityDescription& setClass()
    {
        m_factory = [] { return std::unique_ptr<ManagedObject>(new T()); };
        return *this;
    }

    // -- reading --
    const std::string& name() const { return m_name; }
    const std::string& parentName() const { return m_parentName; }
    const EntityDescription* parent() const { return m_parent; }
    const EntityDescription& root() const { return m_parent ? m_parent->root() : *this; }
    bool isAbstract() const { return m_isAbstract; }
    // This entity and every entity below it, this one first.
    const std::vector<const EntityDescription*>& selfAndSubentities() const { return m_selfAndSubentities; }
    const std::vector<const EntityDescription*>& subentities() const { return m_subentities; }
    bool isKindOf(const EntityDescription& other) const;
    // The value of the entity column in the root table; unique in the model.
    int code() const { return m_code; }
    const std::string& tableName() const { return root().m_name; }
    const ManagedObjectModel& model() const { return *m_model; }

    // Every property, inherited ones first (their slots say where they live).
    const std::vector<const AttributeDescription*>& attributes() const { return m_attributes; }
    const std::vector<const RelationshipDescription*>& relationships() const { return m_relationships; }
    const std::vector<const RelationshipDescription*>& toOneRelationships() const { return m_toOne; }
    const std::vector<const RelationshipDescription*>& toManyRelationships() const { return m_toMany; }
    const AttributeDescription* attribute(std::string_view name) const;
    const RelationshipDescription* relationship(std::string_view name) const;
    bool hasProperty(std::string_view name) const { return attribute(name) || relationship(name); }

    std::unique_ptr<ManagedObject> makeObject() const;

private:
    friend class ManagedObjectModel;
    EntityDescription(ManagedObjectModel& model, std::string name, std::string parentName);

    ManagedObjectModel* m_model;
    std::string m_name;
    std::string m_parentName;
    bool m_isAbstract { false };
    Factory m_factory;
    // Declared here (stable addresses: the model hands out pointers).
    std::deque<AttributeDescription> m_ownAttributes;
    std::deque<RelationshipDescription> m_ownRelationships;

    // -- set by ManagedObjectModel::finalize --
    const EntityDescription* m_parent { nullptr };
    int m_code { 0 };
    std::vector<const EntityDescription*> m_subentities;
    std::vector<const EntityDescription*> m_selfAndSubentities;
    std::vector<const AttributeDescription*> m_attributes;
    std::vector<const RelationshipDescription*> m_relationships;
    std::vector<const RelationshipDescription*> m_toOne;
    std::vector<const RelationshipDescription*> m_toMany;
    std::unordered_map<std::string_view, const AttributeDescription*> m_attributesByName;
    std::unordered_map<std::string_view, const RelationshipDescription*> m_relationshipsByName;
};

} // namespace Platform
