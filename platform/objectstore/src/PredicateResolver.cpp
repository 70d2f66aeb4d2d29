#include "PredicateResolver.h"

#include <Platform/EntityDescription.h>
#include <Platform/ObjectStoreError.h>

namespace Platform::detail {

namespace {

Error unknownKey(const EntityDescription& entity, const std::string& keyPath)
{
    return objectStoreError(ObjectStoreErrorCode::UnknownKey, "entity " + entity.name() + " has no key path '" + keyPath + "'");
}

Error mismatch(const std::string& keyPath, const std::string& why)
{
    return objectStoreError(ObjectStoreErrorCode::TypeMismatch, "key path '" + keyPath + "': " + why);
}

Result<ResolvedKey> resolveKey(const EntityDescription& entity, const std::string& keyPath)
{
    ResolvedKey key;
    if (keyPath == kSelfKey) {
        key.kind = ResolvedKey::Kind::Self;
        return key;
    }
    const auto dot = keyPath.find('.');
    const std::string first = keyPath.substr(0, dot);
    if (dot == std::string::npos) {
        if ((key.attribute = entity.attribute(first))) {
            key.kind = ResolvedKey::Kind::Attribute;
            return key;
        }
        if ((key.relationship = entity.relationship(first))) {
            key.kind = key.relationship->isToMany ? ResolvedKey::Kind::ToManyAny : ResolvedKey::Kind::ToOne;
            return key;
        }
        return unknownKey(entity, keyPath);
    }
    if (!entity.relationship(first))
        return unknownKey(entity, keyPath);
    return objectStoreError(ObjectStoreErrorCode::UnsupportedKeyPath,
        "key path '" + keyPath + "' of entity " + entity.name() + " goes through a relationship; fetches compare and sort on "
            + "the entity's own properties only");
}

bool isText(ComparisonOperator op)
{
    return op == ComparisonOperator::BeginsWith || op == ComparisonOperator::EndsWith || op == ComparisonOperator::Contains;
}

Status checkObject(const Predicate::Comparison& comparison, const Value& value, const EntityDescription* destination,
    bool allowNull)
{
    if (value.isNull() && allowNull)
        return {};
    auto id = value.object();
    if (!id || !id->isValid())
        return mismatch(comparison.keyPath, "compares with an object id");
    if (destination && !id->entity().isKindOf(*destination) && !destination->isKindOf(id->entity()))
        return mismatch(comparison.keyPath, "object of entity " + id->entity().name() + " cannot be related");
    return {};
}

Result<ResolvedComparison> resolveComparison(const Predicate::Comparison& comparison, const EntityDescription& entity)
{
    auto key = resolveKey(entity, comparison.keyPath);
    TOLVAN_TRY(key);
    ResolvedComparison resolved;
    resolved.key = *key;
    resolved.op = comparison.op;
    resolved.options = comparison.options;
    const bool any = comparison.quantifier == Predicate::Quantifier::Any;
    const bool equality = comparison.op == ComparisonOperator::Equal || comparison.op == ComparisonOperator::NotEqual;
    const bool in = comparison.op == ComparisonOperator::In;
    const std::vector<Value> given = in ? comparison.values : std::vector<Value> { comparison.value };

    if (any != (key->kind == ResolvedKey::Kind::ToManyAny))
        return mismatch(comparison.keyPath, any ? "ANY needs a to-many relationship" : "a to-many relationship needs ANY");

    switch (key->kind) {
    case ResolvedKey::Kind::Self:
    case ResolvedKey::Kind::ToOne:
    case ResolvedKey::Kind::ToManyAny: {
        if (!equality && !in)
            return mismatch(comparison.keyPath, "objects compare with ==, != or IN");
        if (comparison.options != NoStringOptions)
            return mismatch(comparison.keyPath, "text options apply to text only");
        if (in && key->kind == ResolvedKey::Kind::ToManyAny)
            return mismatch(comparison.keyPath, "ANY compares with one object");
        const EntityDescription* destination = key->kind == ResolvedKey::Kind::Self ? &entity : key->relationship->destinationEntity;
        const bool allowNull = key->kind == ResolvedKey::Kind::ToOne;
        for (const Value& value : given) {
            TOLVAN_TRY(checkObject(comparison, value, destination, allowNull));
        }
        resolved.values = given;
        return resolved;
    }
    case ResolvedKey::Kind::Attribute:
        break;
    }

    const AttributeDescription& attribute = *key->attribute;
    const AttributeType type = attribute.type;
    const bool opaque = type == AttributeType::Binary || type == AttributeType::Transformable;
    if (comparison.options != NoStringOptions && (type != AttributeType::String || !(equality || isText(comparison.op))))
        return mismatch(comparison.keyPath, "text options apply to text comparisons only");
    if (isText(comparison.op) && type != AttributeType::String)
        return mismatch(comparison.keyPath, "text operators need a text attribute");
    if (opaque && !(equality && comparison.value.isNull()))
        return mismatch(comparison.keyPath, "bytes and transformable values only compare with nil");
    for (const Value& value : given) {
        auto coerced = attribute.coerce(value);
        if (!coerced)
            return mismatch(comparison.keyPath, coerced.error().message);
        resolved.values.push_back(std::move(*coerced));
    }
    return resolved;
}

} // namespace

Result<ResolvedPredicate> resolvePredicate(const Predicate& predicate, const EntityDescription& entity)
{
    ResolvedPredicate resolved;
    resolved.kind = predicate.kind();
    switch (predicate.kind()) {
    case Predicate::Kind::True:
    case Predicate::Kind::False:
        return resolved;
    case Predicate::Kind::Comparison: {
        auto comparison = resolveComparison(predicate.comparison(), entity);
        TOLVAN_TRY(comparison);
        resolved.comparison = std::move(*comparison);
        return resolved;
    }
    case Predicate::Kind::And:
    case Predicate::Kind::Or:
    case Predicate::Kind::Not:
        for (const Predicate& child : predicate.subpredicates()) {
            auto resolvedChild = resolvePredicate(child, entity);
            TOLVAN_TRY(resolvedChild);
            resolved.children.push_back(std::move(*resolvedChild));
        }
        return resolved;
    }
    return resolved;
}

Result<std::vector<ResolvedSort>> resolveSorts(const std::vector<SortDescriptor>& sorts, const EntityDescription& entity)
{
    std::vector<ResolvedSort> resolved;
    for (const SortDescriptor& sort : sorts) {
        auto key = resolveKey(entity, sort.keyPath);
        TOLVAN_TRY(key);
        if (key->kind != ResolvedKey::Kind::Attribute)
            return mismatch(sort.keyPath, "sorting needs an attribute");
        if (key->attribute->type == AttributeType::Transformable)
            return mismatch(sort.keyPath, "transformable values do not sort");
        resolved.push_back({ *key, sort.isAscending() });
    }
    return resolved;
}

} // namespace Platform::detail
