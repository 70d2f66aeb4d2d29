#pragma once

#include <Platform/AttributeDescription.h>
#include <Platform/Result.h>
#include <Platform/SqliteValue.h>

#include <vector>

namespace Platform::detail {

class CarriedValues;
class ExternalStorage;

// Converts attribute values to the store's column values and back. Dates are
// microseconds since 1970, Booleans 0/1, URLs their encoded text,
// transformables their codec's bytes. Bytes that allow external storage and
// exceed the threshold become a file reference (text) in a file store.
class RowCodec {
public:
    explicit RowCodec(ExternalStorage* external)
        : m_external(external)
    {
    }

    // Writes external files as needed; `created` collects the hashes of the
    // files this call made (so a failed save can take them back).
    Result<SqliteValue> encode(const AttributeDescription& attribute, const Value& value, std::vector<QString>& created) const;
    // Column value for comparisons in SQL (never writes files).
    static Result<SqliteValue> encodeForComparison(const AttributeDescription& attribute, const Value& value);
    // Unreadable stored values (a foreign type, a failing codec, a missing
    // external file) read as null and are logged.
    Value decode(const AttributeDescription& attribute, const SqliteValue& column) const;

    // For the two stores of a migration step: external content and values
    // that do not decode pass through `carried` (see CarriedValues) instead.
    void setCarriedValues(CarriedValues* carried) { m_carried = carried; }

private:
    ExternalStorage* m_external;
    CarriedValues* m_carried { nullptr };
};

} // namespace Platform::detail
