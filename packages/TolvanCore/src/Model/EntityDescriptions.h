#pragma once

#include <Platform/AttributeDescription.h>
#include <Platform/RelationshipDescription.h>

#include <QtGlobal>

#include <string>
#include <utility>

// The building blocks of the entity declarations, shared by the current
// model and the frozen earlier versions so that both spell an attribute or
// relationship the same way.
namespace TolvanCore::Model {

inline Platform::AttributeDescription attribute(std::string name, Platform::AttributeType type)
{
    return Platform::AttributeDescription { .name = std::move(name), .type = type };
}

inline Platform::AttributeDescription indexed(std::string name, Platform::AttributeType type)
{
    return Platform::AttributeDescription { .name = std::move(name), .type = type, .isIndexed = true };
}

// Counts and orders start at 0 rather than absent.
inline Platform::AttributeDescription integer(std::string name, bool isIndexed = false)
{
    return Platform::AttributeDescription { .name = std::move(name), .type = Platform::AttributeType::Integer64,
        .defaultValue = qint64 { 0 }, .isIndexed = isIndexed };
}

// Bytes that may be large (content, pictures) live in files beside the store.
inline Platform::AttributeDescription externalBytes(std::string name)
{
    return Platform::AttributeDescription { .name = std::move(name), .type = Platform::AttributeType::Binary,
        .allowsExternalStorage = true };
}

inline Platform::RelationshipDescription toOne(std::string name, std::string destination, std::string inverse,
    Platform::DeleteRule rule = Platform::DeleteRule::Nullify)
{
    return Platform::RelationshipDescription { .name = std::move(name), .destination = std::move(destination),
        .inverse = std::move(inverse), .isToMany = false, .deleteRule = rule };
}

inline Platform::RelationshipDescription toMany(std::string name, std::string destination, std::string inverse,
    Platform::DeleteRule rule = Platform::DeleteRule::Nullify)
{
    return Platform::RelationshipDescription { .name = std::move(name), .destination = std::move(destination),
        .inverse = std::move(inverse), .isToMany = true, .deleteRule = rule };
}

} // namespace TolvanCore::Model
