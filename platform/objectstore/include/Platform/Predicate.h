#pragma once

#include <Platform/Value.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

enum class ComparisonOperator {
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    In, // the value is a list (Value of Objects is not a list; use Predicate::in)
    BeginsWith,
    EndsWith,
    Contains,
};

// Text comparison options, combinable ("[cd]").
enum StringOptions : unsigned {
    NoStringOptions = 0,
    CaseInsensitive = 1u << 0,
    DiacriticInsensitive = 1u << 1,
};

// A condition on objects of one entity, as a small immutable tree. The same
// tree runs as SQL (every key checked against the model, every value bound)
// and in memory, with the same answers.
//
// Left-hand sides are key paths: an attribute ("title"), a to-one relationship
// compared with an object or nil ("sourceApplication"), one hop through a
// to-one relationship ("sourceApplication.bundleIdentifier"), "SELF" compared
// with an object, or - with the ANY quantifier - a to-many relationship
// compared with an object ("ANY lists == list"). Comparing with null means
// "key == nil"; ordering comparisons with null are false.
class Predicate {
public:
    enum class Kind { True, False, Comparison, And, Or, Not };
    enum class Quantifier { None, Any };

    struct Comparison {
        std::string keyPath;
        ComparisonOperator op { ComparisonOperator::Equal };
        Value value; // the right-hand side; for In, see values
        std::vector<Value> values; // In only
        unsigned options { NoStringOptions };
        Quantifier quantifier { Quantifier::None };
    };

    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate compare(std::string keyPath, ComparisonOperator op, Value value, unsigned options = NoStringOptions);
    static Predicate in(std::string keyPath, std::vector<Value> values);
    static Predicate isNil(std::string keyPath) { return compare(std::move(keyPath), ComparisonOperator::Equal, Value()); }
    // ANY <toManyKey> == object: some member is the object; with != some
    // member is another object. NOT(ANY key == object) says "none is".
    static Predicate any(std::string toManyKey, ComparisonOperator op, const ObjectID& object);
    static Predicate self(ComparisonOperator op, const ObjectID& object);
    static Predicate allOf(std::vector<Predicate> predicates);
    static Predicate anyOf(std::vector<Predicate> predicates);
    static Predicate negation(Predicate predicate);

    Kind kind() const { return m_node->kind; }
    const Comparison& comparison() const { return m_node->comparison; }
    const std::vector<Predicate>& subpredicates() const { return m_node->subpredicates; }

    // Structure and keys only; values show as their kinds (they may be
    // clipboard content).
    std::string debugDescription() const;

private:
    struct Node {
        Kind kind { Kind::True };
        Comparison comparison;
        std::vector<Predicate> subpredicates;
    };
    explicit Predicate(std::shared_ptr<const Node> node)
        : m_node(std::move(node))
    {
    }

    std::shared_ptr<const Node> m_node;
};

Predicate operator&&(Predicate lhs, Predicate rhs);
Predicate operator||(Predicate lhs, Predicate rhs);
Predicate operator!(Predicate predicate);

// Reads like the predicate it builds: Key("timestamp") > date,
// Key("title").contains("x", CaseInsensitive | DiacriticInsensitive).
class Key {
public:
    explicit Key(std::string keyPath)
        : m_keyPath(std::move(keyPath))
    {
    }

    Predicate operator==(Value value) const { return Predicate::compare(m_keyPath, ComparisonOperator::Equal, std::move(value)); }
    Predicate operator!=(Value value) const { return Predicate::compare(m_keyPath, ComparisonOperator::NotEqual, std::move(value)); }
    Predicate operator<(Value value) const { return Predicate::compare(m_keyPath, ComparisonOperator::Less, std::move(value)); }
    Predicate operator<=(Value value) const { return Predicate::compare(m_keyPath, ComparisonOperator::LessOrEqual, std::move(value)); }
    Predicate operator>(Value value) const { return Predicate::compare(m_keyPath, ComparisonOperator::Greater, std::move(value)); }
    Predicate operator>=(Value value) const { return Predicate::compare(m_keyPath, ComparisonOperator::GreaterOrEqual, std::move(value)); }
    Predicate equals(Value value, unsigned options) const { return Predicate::compare(m_keyPath, ComparisonOperator::Equal, std::move(value), options); }
    Predicate beginsWith(Value value, unsigned options = NoStringOptions) const { return Predicate::compare(m_keyPath, ComparisonOperator::BeginsWith, std::move(value), options); }
    Predicate endsWith(Value value, unsigned options = NoStringOptions) const { return Predicate::compare(m_keyPath, ComparisonOperator::EndsWith, std::move(value), options); }
    Predicate contains(Value value, unsigned options = NoStringOptions) const { return Predicate::compare(m_keyPath, ComparisonOperator::Contains, std::move(value), options); }
    Predicate in(std::vector<Value> values) const { return Predicate::in(m_keyPath, std::move(values)); }
    Predicate isNil() const { return Predicate::isNil(m_keyPath); }
    Predicate isNotNil() const { return Predicate::compare(m_keyPath, ComparisonOperator::NotEqual, Value()); }

private:
    std::string m_keyPath;
};

inline constexpr const char* kSelfKey = "SELF";

} // namespace Platform
