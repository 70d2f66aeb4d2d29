#include <Platform/Predicate.h>

namespace Platform {

namespace {

const char* operatorText(ComparisonOperator op)
{
    switch (op) {
    case ComparisonOperator::Equal:
        return "==";
    case ComparisonOperator::NotEqual:
        return "!=";
    case ComparisonOperator::Less:
        return "<";
    case ComparisonOperator::LessOrEqual:
        return "<=";
    case ComparisonOperator::Greater:
        return ">";
    case ComparisonOperator::GreaterOrEqual:
        return ">=";
    case ComparisonOperator::In:
        return "IN";
    case ComparisonOperator::BeginsWith:
        return "BEGINSWITH";
    case ComparisonOperator::EndsWith:
        return "ENDSWITH";
    case ComparisonOperator::Contains:
        return "CONTAINS";
    }
    return "?";
}

} // namespace

Predicate Predicate::truePredicate()
{
    static const auto node = std::make_shared<const Node>(Node { Kind::True, {}, {} });
    return Predicate(node);
}

Predicate Predicate::falsePredicate()
{
    static const auto node = std::make_shared<const Node>(Node { Kind::False, {}, {} });
    return Predicate(node);
}

Predicate Predicate::compare(std::string keyPath, ComparisonOperator op, Value value, unsigned options)
{
    Node node;
    node.kind = Kind::Comparison;
    node.comparison.keyPath = std::move(keyPath);
    node.comparison.op = op;
    node.comparison.value = std::move(value);
    node.comparison.options = options;
    return Predicate(std::make_shared<const Node>(std::move(node)));
}

Predicate Predicate::in(std::string keyPath, std::vector<Value> values)
{
    Node node;
    node.kind = Kind::Comparison;
    node.comparison.keyPath = std::move(keyPath);
    node.comparison.op = ComparisonOperator::In;
    node.comparison.values = std::move(values);
    return Predicate(std::make_shared<const Node>(std::move(node)));
}

Predicate Predicate::any(std::string toManyKey, ComparisonOperator op, const ObjectID& object)
{
    Node node;
    node.kind = Kind::Comparison;
    node.comparison.keyPath = std::move(toManyKey);
    node.comparison.op = op;
    node.comparison.value = Value(object);
    node.comparison.quantifier = Quantifier::Any;
    return Predicate(std::make_shared<const Node>(std::move(node)));
}

Predicate Predicate::self(ComparisonOperator op, const ObjectID& object)
{
    return compare(kSelfKey, op, Value(object));
}

Predicate Predicate::allOf(std::vector<Predicate> predicates)
{
    if (predicates.empty())
        return truePredicate();
    if (predicates.size() == 1)
        return predicates.front();
    Node node;
    node.kind = Kind::And;
    node.subpredicates = std::move(predicates);
    return Predicate(std::make_shared<const Node>(std::move(node)));
}

Predicate Predicate::anyOf(std::vector<Predicate> predicates)
{
    if (predicates.empty())
        return falsePredicate();
    if (predicates.size() == 1)
        return predicates.front();
    Node node;
    node.kind = Kind::Or;
    node.subpredicates = std::move(predicates);
    return Predicate(std::make_shared<const Node>(std::move(node)));
}

Predicate Predicate::negation(Predicate predicate)
{
    Node node;
    node.kind = Kind::Not;
    node.subpredicates.push_back(std::move(predicate));
    return Predicate(std::make_shared<const Node>(std::move(node)));
}

std::string Predicate::debugDescription() const
{
    switch (kind()) {
    case Kind::True:
        return "TRUEPREDICATE";
    case Kind::False:
        return "FALSEPREDICATE";
    case Kind::Comparison: {
        const Comparison& c = comparison();
        std::string text = c.quantifier == Quantifier::Any ? "ANY " : "";
        text += c.keyPath + " " + operatorText(c.op);
        if (c.options & CaseInsensitive || c.options & DiacriticInsensitive) {
            text += "[";
            if (c.options & CaseInsensitive)
                text += "c";
            if (c.options & DiacriticInsensitive)
                text += "d";
            text += "]";
        }
        if (c.op == ComparisonOperator::In)
            text += " {" + std::to_string(c.values.size()) + " values}";
        else
            text += " <" + c.value.debugDescription().toStdString() + ">";
        return text;
    }
    case Kind::And:
    case Kind::Or: {
        std::string text = "(";
        for (std::size_t index = 0; index < subpredicates().size(); ++index) {
            if (index > 0)
                text += kind() == Kind::And ? " AND " : " OR ";
            text += subpredicates()[index].debugDescription();
        }
        return text + ")";
    }
    case Kind::Not:
        return "NOT " + subpredicates().front().debugDescription();
    }
    return {};
}

Predicate operator&&(Predicate lhs, Predicate rhs)
{
    return Predicate::allOf({ std::move(lhs), std::move(rhs) });
}

Predicate operator||(Predicate lhs, Predicate rhs)
{
    return Predicate::anyOf({ std::move(lhs), std::move(rhs) });
}

Predicate operator!(Predicate predicate)
{
    return Predicate::negation(std::move(predicate));
}

} // namespace Platform
