#include "PredicateSqlCompiler.h"

#include "RowCodec.h"
#include "StoreSchema.h"

#include <Platform/EntityDescription.h>

namespace Platform::detail {

namespace {

std::string placeholders(std::size_t count)
{
    std::string text;
    for (std::size_t index = 0; index < count; ++index)
        text += index == 0 ? "?" : ", ?";
    return text;
}

const char* orderingOperator(ComparisonOperator op)
{
    switch (op) {
    case ComparisonOperator::Less:
        return "<";
    case ComparisonOperator::LessOrEqual:
        return "<=";
    case ComparisonOperator::Greater:
        return ">";
    case ComparisonOperator::GreaterOrEqual:
        return ">=";
    default:
        return "=";
    }
}

SqliteValue comparable(const AttributeDescription& attribute, const Value& value)
{
    auto encoded = RowCodec::encodeForComparison(attribute, value);
    return encoded ? *encoded : SqliteValue::null();
}

} // namespace

SqliteValue PredicateSqlCompiler::objectKey(const Value& value) const
{
    // Unsaved objects and objects of other stores match no row: -1 is never a key.
    auto id = value.object();
    if (!id || !id->isValid() || id->isTemporary() || id->storeTag() != m_storeTag)
        return SqliteValue::fromInteger(-1);
    return SqliteValue::fromInteger(id->key());
}

std::string PredicateSqlCompiler::keyExpression(const ResolvedKey& key) const
{
    return "t." + quoted(key.attribute->column);
}

std::optional<PredicateSqlCompiler::Membership> PredicateSqlCompiler::membership(const ResolvedPredicate& predicate) const
{
    if (predicate.kind != Predicate::Kind::Comparison)
        return std::nullopt;
    const ResolvedComparison& comparison = predicate.comparison;
    if (comparison.key.kind != ResolvedKey::Kind::ToManyAny || comparison.op != ComparisonOperator::Equal
        || comparison.values.size() != 1 || !comparison.key.relationship->isManyToMany())
        return std::nullopt;
    const RelationshipDescription& relationship = *comparison.key.relationship;
    const char* self = relationship.isJoinOwner ? "a" : "b";
    const char* other = relationship.isJoinOwner ? "b" : "a";
    Membership found;
    found.rows.sql = "FROM " + quoted(relationship.joinTable) + " j WHERE j." + other + " = ?";
    found.rows.bindings.push_back(objectKey(comparison.values.front()));
    found.member = std::string("j.") + self;
    if (relationship.isJoinOwner)
        found.counted = "SELECT n FROM " + quoted(StoreSchema::memberCountTable(relationship)) + " WHERE b = ?";
    return found;
}

void PredicateSqlCompiler::compile(const ResolvedPredicate& predicate, SqlFragment& into) const
{
    switch (predicate.kind) {
    case Predicate::Kind::True:
        into.sql += "1";
        return;
    case Predicate::Kind::False:
        into.sql += "0";
        return;
    case Predicate::Kind::Comparison:
        compileComparison(predicate.comparison, into);
        return;
    case Predicate::Kind::Not:
        into.sql += "NOT (";
        compile(predicate.children.front(), into);
        into.sql += ")";
        return;
    case Predicate::Kind::And:
    case Predicate::Kind::Or:
        into.sql += "(";
        for (std::size_t index = 0; index < predicate.children.size(); ++index) {
            if (index > 0)
                into.sql += predicate.kind == Predicate::Kind::And ? " AND " : " OR ";
            compile(predicate.children[index], into);
        }
        into.sql += ")";
        return;
    }
}

void PredicateSqlCompiler::compileComparison(const ResolvedComparison& comparison, SqlFragment& into) const
{
    const ResolvedKey& key = comparison.key;
    const ComparisonOperator op = comparison.op;
    const Value& value = comparison.values.empty() ? Value() : comparison.values.front();

    if (key.kind == ResolvedKey::Kind::Self || key.kind == ResolvedKey::Kind::ToOne) {
        const std::string column = key.kind == ResolvedKey::Kind::Self ? "t._pk" : "t." + quoted(key.relationship->column);
        if (op == ComparisonOperator::In) {
            bool includesNull = false;
            std::vector<SqliteValue> keys;
            for (const Value& item : comparison.values) {
                if (item.isNull())
                    includesNull = true;
                else
                    keys.push_back(objectKey(item));
            }
            if (keys.empty()) {
                into.sql += includesNull ? column + " IS NULL" : "0";
                return;
            }
            into.sql += "(" + column + (includesNull ? " IS NULL OR " : " IS NOT NULL AND ") + column + " IN ("
                + placeholders(keys.size()) + "))";
            for (SqliteValue& item : keys)
                into.bindings.push_back(std::move(item));
            return;
        }
        const char* is = op == ComparisonOperator::Equal ? " IS " : " IS NOT ";
        if (value.isNull()) {
            into.sql += column + is + "NULL";
            return;
        }
        into.sql += column + is + "?";
        into.bindings.push_back(objectKey(value));
        return;
    }

    if (key.kind == ResolvedKey::Kind::ToManyAny) {
        const RelationshipDescription& relationship = *key.relationship;
        const char* compare = op == ComparisonOperator::Equal ? " = ?" : " <> ?";
        if (relationship.isManyToMany()) {
            const char* self = relationship.isJoinOwner ? "a" : "b";
            const char* other = relationship.isJoinOwner ? "b" : "a";
            into.sql += std::string("EXISTS (SELECT 1 FROM ") + quoted(relationship.joinTable) + " j WHERE j." + self
                + " = t._pk AND j." + other + compare + ")";
        } else {
            into.sql += "EXISTS (SELECT 1 FROM " + quoted(relationship.destinationEntity->tableName()) + " d WHERE d."
                + quoted(relationship.inverseRelationship->column) + " = t._pk AND d._pk" + compare + ")";
        }
        into.bindings.push_back(objectKey(value));
        return;
    }

    const AttributeDescription& attribute = *key.attribute;
    const std::string expression = keyExpression(key);
    const unsigned options = comparison.options;
    switch (op) {
    case ComparisonOperator::Equal:
    case ComparisonOperator::NotEqual: {
        const bool equal = op == ComparisonOperator::Equal;
        if (value.isNull()) {
            into.sql += expression + (equal ? " IS NULL" : " IS NOT NULL");
            return;
        }
        if (options != NoStringOptions) {
            const std::string call = "tolvan_text(" + std::to_string(static_cast<int>(op)) + ", " + std::to_string(options)
                + ", " + expression + ", ?) IS 1";
            into.sql += equal ? call : "(" + expression + " IS NULL OR " + call + ")";
        } else {
            into.sql += expression + (equal ? " IS ?" : " IS NOT ?");
        }
        into.bindings.push_back(comparable(attribute, value));
        return;
    }
    case ComparisonOperator::Less:
    case ComparisonOperator::LessOrEqual:
    case ComparisonOperator::Greater:
    case ComparisonOperator::GreaterOrEqual:
        if (value.isNull()) {
            into.sql += "0";
            return;
        }
        into.sql += "(" + expression + " IS NOT NULL AND " + expression + " " + orderingOperator(op) + " ?)";
        into.bindings.push_back(comparable(attribute, value));
        return;
    case ComparisonOperator::In: {
        std::vector<SqliteValue> items;
        bool includesNull = false;
        for (const Value& item : comparison.values) {
            if (item.isNull())
                includesNull = true;
            else
                items.push_back(comparable(attribute, item));
        }
        if (items.empty()) {
            into.sql += includesNull ? expression + " IS NULL" : "0";
            return;
        }
        into.sql += "(" + expression + (includesNull ? " IS NULL OR " : " IS NOT NULL AND ") + expression + " IN ("
            + placeholders(items.size()) + "))";
        for (SqliteValue& item : items)
            into.bindings.push_back(std::move(item));
        return;
    }
    case ComparisonOperator::BeginsWith:
    case ComparisonOperator::EndsWith:
    case ComparisonOperator::Contains:
        if (value.isNull()) {
            into.sql += "0";
            return;
        }
        into.sql += "tolvan_text(" + std::to_string(static_cast<int>(op)) + ", " + std::to_string(options) + ", " + expression
            + ", ?) IS 1";
        into.bindings.push_back(comparable(attribute, value));
        return;
    }
}

} // namespace Platform::detail
