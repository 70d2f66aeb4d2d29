/*
 * Decides which values an attribute may hold and when two of them count as the same. Change
 * tracking compares current and committed values through valuesEqual, so its answer decides
 * whether an attribute is marked as changed.
 */
#include <Platform/AttributeDescription.h>

#include <Platform/EntityDescription.h>
#include <Platform/ObjectStoreError.h>

namespace Platform {

const char* attributeTypeName(AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        return "String";
    case AttributeType::Integer64:
        return "Integer64";
    case AttributeType::Double:
        return "Double";
    case AttributeType::Boolean:
        return "Boolean";
    case AttributeType::Date:
        return "Date";
    case AttributeType::Binary:
        return "Binary";
    case AttributeType::URI:
        return "URI";
    case AttributeType::Transformable:
        return "Transformable";
    }
    return "?";
}

Result<Value> AttributeDescription::coerce(Value value) const
{
    using Kind = Value::Kind;
    const Kind kind = value.kind();
    // Null means absent and fits an attribute of any type; whether a value is required is not
    // checked here.
    if (kind == Kind::Null)
        return value;
    bool fits = false;
    switch (type) {
    case AttributeType::String:
        fits = kind == Kind::String;
        break;
    case AttributeType::Integer64:
        fits = kind == Kind::Integer;
        break;
    case AttributeType::Double:
        // The one conversion made: integer 3 becomes 3.0. Other kinds must match exactly, so a
        // Boolean is refused here although Value::number() would read it as a double.
        if (kind == Kind::Integer)
            return Value(static_cast<double>(*value.integer()));
        fits = kind == Kind::Double;
        break;
    case AttributeType::Boolean:
        fits = kind == Kind::Boolean;
        break;
    case AttributeType::Date:
        fits = kind == Kind::Date;
        break;
    case AttributeType::Binary:
        fits = kind == Kind::Bytes;
        break;
    case AttributeType::URI:
        fits = kind == Kind::Url;
        break;
    case AttributeType::Transformable:
        fits = kind == Kind::Transformed;
        break;
    }
    if (!fits) {
        return objectStoreError(ObjectStoreErrorCode::TypeMismatch,
            "attribute " + (entity ? entity->name() + "." : std::string()) + name + " of type "
                + attributeTypeName(type) + " cannot hold a value of kind "
                + value.debugDescription().toStdString());
    }
    return value;
}

bool AttributeDescription::valuesEqual(const Value& lhs, const Value& rhs) const
{
    if (type != AttributeType::Transformable || lhs.kind() != Value::Kind::Transformed
        || rhs.kind() != Value::Kind::Transformed)
        return lhs == rhs;
    const TransformedValue& left = *lhs.transformed();
    const TransformedValue& right = *rhs.transformed();
    if (left.isSameInstance(right))
        return true;
    // Without a codec two separate instances cannot be compared, so they count as different even
    // if their content is alike.
    if (!codec)
        return false;
    if (codec->equals)
        return codec->equals(left, right);
    // Last resort: compare the encoded forms. If either side fails to encode, the values count as
    // different, so a write is kept as a change rather than skipped.
    auto leftBytes = codec->encode(left);
    auto rightBytes = codec->encode(right);
    return leftBytes && rightBytes && *leftBytes == *rightBytes;
}

} // namespace Platform
