#include <Platform/EntityDescription.h>

#include <Platform/Fatal.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectModel.h>

namespace Platform {

EntityDescription::EntityDescription(ManagedObjectModel& model, std::string name, std::string parentName)
    : m_model(&model)
    , m_name(std::move(name))
    , m_parentName(std::move(parentName))
{
}

EntityDescription& EntityDescription::addAttribute(AttributeDescription attribute)
{
    if (m_model->isFinalized())
        fatalError("EntityDescription: the model is finalized; declare attributes before");
    m_ownAttributes.push_back(std::move(attribute));
    return *this;
}

EntityDescription& EntityDescription::addRelationship(RelationshipDescription relationship)
{
    if (m_model->isFinalized())
        fatalError("EntityDescription: the model is finalized; declare relationships before");
    m_ownRelationships.push_back(std::move(relationship));
    return *this;
}

EntityDescription& EntityDescription::setAbstract(bool isAbstract)
{
    m_isAbstract = isAbstract;
    return *this;
}

bool EntityDescription::isKindOf(const EntityDescription& other) const
{
    for (const EntityDescription* entity = this; entity; entity = entity->m_parent) {
        if (entity == &other)
            return true;
    }
    return false;
}

const AttributeDescription* EntityDescription::attribute(std::string_view name) const
{
    auto found = m_attributesByName.find(name);
    return found == m_attributesByName.end() ? nullptr : found->second;
}

const RelationshipDescription* EntityDescription::relationship(std::string_view name) const
{
    auto found = m_relationshipsByName.find(name);
    return found == m_relationshipsByName.end() ? nullptr : found->second;
}

std::unique_ptr<ManagedObject> EntityDescription::makeObject() const
{
    for (const EntityDescription* entity = this; entity; entity = entity->m_parent) {
        if (entity->m_factory)
            return entity->m_factory();
    }
    return std::make_unique<ManagedObject>();
}

bool RelationshipDescription::isManyToMany() const
{
    return isToMany && inverseRelationship && inverseRelationship->isToMany;
}

} // namespace Platform
