#include "PredicateEvaluator.h"

#include "ContextState.h"
#include "ObjectAccess.h"
#include "ObjectLoader.h"
#include "TextMatching.h"
#include "ValueOrdering.h"

#include <Platform/AttributeDescription.h>
#include <Platform/RelationshipDescription.h>

#include <algorithm>

namespace Platform::detail {

Value PredicateEvaluator::keyValue(const ResolvedKey& key, const ManagedObject& object)
{
    if (key.kind == ResolvedKey::Kind::Attribute)
        return ObjectAccess::attribute(object, key.attribute->slot);
    return {};
}

bool PredicateEvaluator::evaluate(const ResolvedPredicate& predicate, const ManagedObject& object)
{
    switch (predicate.kind) {
    case Predicate::Kind::True:
        return true;
    case Predicate::Kind::False:
        return false;
    case Predicate::Kind::Comparison:
        return compare(predicate.comparison, object);
    case Predicate::Kind::Not:
        return !evaluate(predicate.children.front(), object);
    case Predicate::Kind::And:
        return std::all_of(predicate.children.begin(), predicate.children.end(),
            [&](const ResolvedPredicate& child) { return evaluate(child, object); });
    case Predicate::Kind::Or:
        return std::any_of(predicate.children.begin(), predicate.children.end(),
            [&](const ResolvedPredicate& child) { return evaluate(child, object); });
    }
    return false;
}

bool PredicateEvaluator::compare(const ResolvedComparison& comparison, const ManagedObject& object)
{
    const ResolvedKey& key = comparison.key;
    const ComparisonOperator op = comparison.op;
    const Value& value = comparison.values.empty() ? Value() : comparison.values.front();
    const auto sameObject = [](const ManagedObject* candidate, const Value& wanted) {
        if (wanted.isNull())
            return candidate == nullptr;
        return candidate && wanted.object() && candidate->objectID() == *wanted.object();
    };

    switch (key.kind) {
    case ResolvedKey::Kind::Self:
    case ResolvedKey::Kind::ToOne: {
        const ManagedObject* subject = key.kind == ResolvedKey::Kind::Self ? &object : ObjectAccess::toOne(object, key.relationship->slot);
        if (op == ComparisonOperator::In) {
            return std::any_of(comparison.values.begin(), comparison.values.end(),
                [&](const Value& item) { return sameObject(subject, item); });
        }
        const bool equal = sameObject(subject, value);
        return op == ComparisonOperator::Equal ? equal : !equal;
    }
    case ResolvedKey::Kind::ToManyAny: {
        auto& mutableObject = const_cast<ManagedObject&>(object);
        ObjectAccess::storage(object);
        ObjectLoader(m_state).ensureLoaded(mutableObject, *key.relationship);
        const ObjectSet& members = ObjectAccess::storage(object).toMany[static_cast<std::size_t>(key.relationship->slot)].current;
        bool found = false;
        members.forEach([&](ManagedObject* member) {
            const bool equal = sameObject(member, value);
            found = found || (op == ComparisonOperator::Equal ? equal : !equal);
        });
        return found;
    }
    case ResolvedKey::Kind::Attribute:
        return compareAttribute(comparison, keyValue(key, object));
    }
    return false;
}

bool PredicateEvaluator::compareAttribute(const ResolvedComparison& comparison, const Value& current)
{
    const ComparisonOperator op = comparison.op;
    const Value& value = comparison.values.empty() ? Value() : comparison.values.front();
    const auto equalTo = [&](const Value& wanted) {
        if (wanted.isNull())
            return current.isNull();
        if (current.isNull())
            return false;
        if (comparison.options != NoStringOptions)
            return textOperatorMatches(static_cast<int>(ComparisonOperator::Equal), comparison.options, *current.string(), *wanted.string());
        return compareValues(current, wanted) == 0;
    };
    switch (op) {
    case ComparisonOperator::Equal:
        return equalTo(value);
    case ComparisonOperator::NotEqual:
        return !equalTo(value);
    case ComparisonOperator::Less:
    case ComparisonOperator::LessOrEqual:
    case ComparisonOperator::Greater:
    case ComparisonOperator::GreaterOrEqual: {
        if (current.isNull() || value.isNull())
            return false;
        const int order = compareValues(current, value);
        switch (op) {
        case ComparisonOperator::Less:
            return order < 0;
        case ComparisonOperator::LessOrEqual:
            return order <= 0;
        case ComparisonOperator::Greater:
            return order > 0;
        default:
            return order >= 0;
        }
    }
    case ComparisonOperator::In:
        return std::any_of(comparison.values.begin(), comparison.values.end(), [&](const Value& item) {
            return item.isNull() ? current.isNull() : (!current.isNull() && compareValues(current, item) == 0);
        });
    case ComparisonOperator::BeginsWith:
    case ComparisonOperator::EndsWith:
    case ComparisonOperator::Contains:
        if (current.isNull() || value.isNull())
            return false;
        return textOperatorMatches(static_cast<int>(op), comparison.options, *current.string(), *value.string());
    }
    return false;
}

} // namespace Platform::detail
