#include "ValueOrdering.h"

#include "TextMatching.h"

namespace Platform::detail {

namespace {

template<typename T>
int threeWay(const T& lhs, const T& rhs)
{
    return lhs < rhs ? -1 : (rhs < lhs ? 1 : 0);
}

} // namespace

int compareValues(const Value& lhs, const Value& rhs)
{
    if (lhs.isNull() || rhs.isNull())
        return threeWay(!lhs.isNull(), !rhs.isNull());
    using Kind = Value::Kind;
    if (lhs.kind() == Kind::Integer && rhs.kind() == Kind::Integer)
        return threeWay(*lhs.integer(), *rhs.integer());
    if (auto left = lhs.number()) {
        if (auto right = rhs.number())
            return threeWay(*left, *right);
    }
    switch (lhs.kind()) {
    case Kind::String:
        if (rhs.kind() == Kind::String)
            return compareTextByCodePoint(*lhs.string(), *rhs.string());
        break;
    case Kind::Date:
        if (rhs.kind() == Kind::Date)
            return threeWay(*lhs.date(), *rhs.date());
        break;
    case Kind::Bytes:
        if (rhs.kind() == Kind::Bytes)
            return threeWay(*lhs.bytes(), *rhs.bytes());
        break;
    case Kind::Url:
        if (rhs.kind() == Kind::Url)
            return threeWay(lhs.url()->toEncoded(), rhs.url()->toEncoded());
        break;
    default:
        break;
    }
    return threeWay(static_cast<int>(lhs.kind()), static_cast<int>(rhs.kind()));
}

} // namespace Platform::detail
