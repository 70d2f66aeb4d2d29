#include <Platform/ManagedObjectModel.h>

#include <Platform/Fatal.h>
#include <Platform/ObjectStoreError.h>

#include <algorithm>
#include <set>

namespace Platform {

namespace {

Error modelError(std::string message)
{
    return objectStoreError(ObjectStoreErrorCode::InvalidModel, std::move(message));
}

} // namespace

ManagedObjectModel::ManagedObjectModel(int version)
    : m_version(version)
{
}

EntityDescription& ManagedObjectModel::addEntity(std::string name, std::string parentName)
{
    if (m_finalized)
        fatalError("ManagedObjectModel: the model is finalized; declare entities before");
    m_entities.push_back(std::unique_ptr<EntityDescription>(new EntityDescription(*this, std::move(name), std::move(parentName))));
    return *m_entities.back();
}

bool ManagedObjectModel::isValidName(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(),
        [&](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

Status ManagedObjectModel::finalize()
{
    if (m_finalized)
        return {};
    if (m_version < 1)
        return modelError("model version must be 1 or more");
    TOLVAN_TRY(resolveEntities());
    // Parents before children, so inherited properties are laid out first.
    std::vector<EntityDescription*> ordered;
    std::set<const EntityDescription*> placed;
    while (ordered.size() < m_entities.size()) {
        for (auto& entity : m_entities) {
            if (!placed.contains(entity.get()) && (!entity->m_parent || placed.contains(entity->m_parent))) {
                ordered.push_back(entity.get());
                placed.insert(entity.get());
            }
        }
    }
    for (EntityDescription* entity : ordered) {
        TOLVAN_TRY(resolveProperties(*entity));
    }
    TOLVAN_TRY(resolveRelationships());
    TOLVAN_TRY(checkColumns());
    m_finalized = true;
    return {};
}

Status ManagedObjectModel::resolveEntities()
{
    m_entitiesByName.clear();
    int code = 1;
    for (auto& entity : m_entities) {
        if (!isValidName(entity->m_name))
            return modelError("invalid entity name '" + entity->m_name + "'");
        if (!m_entitiesByName.emplace(entity->m_name, entity.get()).second)
            return modelError("entity '" + entity->m_name + "' declared twice");
        entity->m_code = code++;
    }
    for (auto& entity : m_entities) {
        if (entity->m_parentName.empty())
            continue;
        auto parent = m_entitiesByName.find(entity->m_parentName);
        if (parent == m_entitiesByName.end())
            return modelError("entity '" + entity->m_name + "' has unknown parent '" + entity->m_parentName + "'");
        entity->m_parent = parent->second;
    }
    for (auto& entity : m_entities) {
        std::set<const EntityDescription*> seen;
        for (const EntityDescription* ancestor = entity.get(); ancestor; ancestor = ancestor->m_parent) {
            if (!seen.insert(ancestor).second)
                return modelError("entity '" + entity->m_name + "' inherits from itself");
        }
        if (entity->m_parent)
            const_cast<EntityDescription*>(entity->m_parent)->m_subentities.push_back(entity.get());
    }
    for (auto& entity : m_entities) {
        // Pre-order walk: the entity, then each sub-tree.
        std::vector<const EntityDescription*> stack { entity.get() };
        while (!stack.empty()) {
            const EntityDescription* next = stack.back();
            stack.pop_back();
            entity->m_selfAndSubentities.push_back(next);
            for (auto child = next->m_subentities.rbegin(); child != next->m_subentities.rend(); ++child)
                stack.push_back(*child);
        }
    }
    return {};
}

Status ManagedObjectModel::resolveProperties(EntityDescription& entity)
{
    if (const EntityDescription* parent = entity.m_parent) {
        entity.m_attributes = parent->m_attributes;
        entity.m_relationships = parent->m_relationships;
        entity.m_toOne = parent->m_toOne;
        entity.m_toMany = parent->m_toMany;
        entity.m_attributesByName = parent->m_attributesByName;
        entity.m_relationshipsByName = parent->m_relationshipsByName;
    }
    const bool isRoot = entity.m_parent == nullptr;
    const auto columnFor = [&](const std::string& name) { return isRoot ? name : entity.m_name + "_" + name; };
    const auto claim = [&](const std::string& name) -> Status {
        if (!isValidName(name))
            return modelError("invalid property name '" + entity.m_name + "." + name + "'");
        if (entity.m_attributesByName.contains(name) || entity.m_relationshipsByName.contains(name))
            return modelError("property '" + entity.m_name + "." + name + "' declared twice in the hierarchy");
        return {};
    };
    for (AttributeDescription& attribute : entity.m_ownAttributes) {
        TOLVAN_TRY(claim(attribute.name));
        if (attribute.type == AttributeType::Transformable && (!attribute.codec || !attribute.codec->encode || !attribute.codec->decode))
            return modelError("transformable attribute '" + entity.m_name + "." + attribute.name + "' needs a codec");
        if (attribute.allowsExternalStorage && attribute.type != AttributeType::Binary)
            return modelError("only binary attributes allow external storage ('" + attribute.name + "')");
        if (attribute.packing
            && (attribute.type != AttributeType::Binary || !attribute.packing->pack || !attribute.packing->unpack))
            return modelError("only binary attributes have a column packing, with both ways ('" + attribute.name + "')");
        if (attribute.storesHexAsBytes && attribute.type != AttributeType::String)
            return modelError("only text attributes store hexadecimal as bytes ('" + attribute.name + "')");
        attribute.entity = &entity;
        auto defaultValue = attribute.coerce(attribute.defaultValue);
        if (!defaultValue)
            return modelError("default value of '" + entity.m_name + "." + attribute.name + "': " + defaultValue.error().message);
        attribute.defaultValue = std::move(*defaultValue);
        attribute.slot = static_cast<int>(entity.m_attributes.size());
        attribute.column = columnFor(attribute.name);
        entity.m_attributes.push_back(&attribute);
        entity.m_attributesByName.emplace(attribute.name, &attribute);
    }
    for (RelationshipDescription& relationship : entity.m_ownRelationships) {
        TOLVAN_TRY(claim(relationship.name));
        relationship.entity = &entity;
        if (relationship.isToMany) {
            relationship.slot = static_cast<int>(entity.m_toMany.size());
            entity.m_toMany.push_back(&relationship);
        } else {
            relationship.slot = static_cast<int>(entity.m_toOne.size());
            relationship.column = columnFor(relationship.name);
            entity.m_toOne.push_back(&relationship);
        }
        entity.m_relationships.push_back(&relationship);
        entity.m_relationshipsByName.emplace(relationship.name, &relationship);
    }
    return {};
}

Status ManagedObjectModel::resolveRelationships()
{
    for (auto& entity : m_entities) {
        for (RelationshipDescription& relationship : entity->m_ownRelationships) {
            const std::string where = entity->m_name + "." + relationship.name;
            auto destination = m_entitiesByName.find(relationship.destination);
            if (destination == m_entitiesByName.end())
                return modelError("relationship " + where + " has unknown destination '" + relationship.destination + "'");
            relationship.destinationEntity = destination->second;
            const RelationshipDescription* inverse = destination->second->relationship(relationship.inverse);
            if (!inverse)
                return modelError("relationship " + where + " names no inverse on " + relationship.destination);
            if (inverse == &relationship)
                return modelError("relationship " + where + " cannot be its own inverse");
            if (inverse->inverse != relationship.name || inverse->destination != entity->m_name)
                return modelError("relationship " + where + " and its inverse do not name each other");
            relationship.inverseRelationship = inverse;
        }
    }
    for (auto& entity : m_entities) {
        for (RelationshipDescription& relationship : entity->m_ownRelationships) {
            if (!relationship.isManyToMany())
                continue;
            const RelationshipDescription& inverse = *relationship.inverseRelationship;
            const bool owner = std::tie(entity->m_name, relationship.name)
                < std::tie(inverse.entity->m_name, inverse.name);
            const RelationshipDescription& owning = owner ? relationship : inverse;
            relationship.isJoinOwner = owner;
            relationship.joinTable = "_J_" + owning.entity->m_name + "_" + owning.name;
        }
    }
    return {};
}

Status ManagedObjectModel::checkColumns()
{
    for (const EntityDescription* root : rootEntities()) {
        std::set<std::string> columns;
        for (const EntityDescription* entity : root->m_selfAndSubentities) {
            for (const AttributeDescription& attribute : entity->m_ownAttributes) {
                if (!columns.insert(attribute.column).second)
                    return modelError("column '" + attribute.column + "' of table " + root->m_name + " is taken twice");
            }
            for (const RelationshipDescription& relationship : entity->m_ownRelationships) {
                if (!relationship.isToMany && !columns.insert(relationship.column).second)
                    return modelError("column '" + relationship.column + "' of table " + root->m_name + " is taken twice");
            }
        }
    }
    return {};
}

const EntityDescription* ManagedObjectModel::entity(std::string_view name) const
{
    auto found = m_entitiesByName.find(std::string(name));
    return found == m_entitiesByName.end() ? nullptr : found->second;
}

const EntityDescription* ManagedObjectModel::entityWithCode(int code) const
{
    if (code < 1 || code > static_cast<int>(m_entities.size()))
        return nullptr;
    return m_entities[static_cast<std::size_t>(code - 1)].get();
}

std::vector<const EntityDescription*> ManagedObjectModel::entities() const
{
    std::vector<const EntityDescription*> result;
    for (const auto& entity : m_entities)
        result.push_back(entity.get());
    return result;
}

std::vector<const EntityDescription*> ManagedObjectModel::rootEntities() const
{
    std::vector<const EntityDescription*> result;
    for (const auto& entity : m_entities) {
        if (!entity->m_parent)
            result.push_back(entity.get());
    }
    return result;
}

std::vector<const RelationshipDescription*> ManagedObjectModel::joinRelationships() const
{
    std::vector<const RelationshipDescription*> result;
    for (const auto& entity : m_entities) {
        for (const RelationshipDescription& relationship : entity->m_ownRelationships) {
            if (relationship.isManyToMany() && relationship.isJoinOwner)
                result.push_back(&relationship);
        }
    }
    return result;
}

} // namespace Platform
