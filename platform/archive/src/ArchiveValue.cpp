/*
 * Builds an array value from a list of texts and gives each value type the name that error
 * messages show.
 */
#include <Platform/ArchiveValue.h>

namespace Platform {

// Each text becomes its own Text value, in list order; an empty list gives an empty array, not an
// absent value.
ArchiveValue::ArchiveValue(const QStringList& texts)
    : m_storage(ArchiveArray(texts.begin(), texts.end()))
{
}

const char* archiveValueTypeName(ArchiveValue::Type type)
{
    switch (type) {
    case ArchiveValue::Type::Bytes:
        return "bytes";
    case ArchiveValue::Type::Text:
        return "text";
    case ArchiveValue::Type::Integer:
        return "integer";
    case ArchiveValue::Type::Double:
        return "double";
    case ArchiveValue::Type::Boolean:
        return "Boolean";
    case ArchiveValue::Type::Array:
        return "array";
    case ArchiveValue::Type::Map:
        return "map";
    case ArchiveValue::Type::Object:
        return "object";
    }
    return "unknown";
}

} // namespace Platform
