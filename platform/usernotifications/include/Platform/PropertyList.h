#pragma once

#include <Platform/Date.h>

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Platform {

class PropertyList;
using PropertyListArray = std::vector<PropertyList>;
using PropertyListDictionary = std::map<std::string, PropertyList>;

// One value of a property list: text, a signed integer, a double, a Boolean,
// a date, bytes, an array or a text-keyed dictionary. A plain value.
class PropertyList {
public:
    using Value = std::variant<std::string, std::int64_t, double, bool, Date, QByteArray, PropertyListArray,
        PropertyListDictionary>;

    PropertyList(std::string text)
        : m_value(std::move(text))
    {
    }
    PropertyList(const char* text)
        : m_value(std::string(text))
    {
    }
    PropertyList(std::int64_t integer)
        : m_value(integer)
    {
    }
    PropertyList(int integer)
        : m_value(std::int64_t { integer })
    {
    }
    PropertyList(double real)
        : m_value(real)
    {
    }
    PropertyList(bool boolean)
        : m_value(boolean)
    {
    }
    PropertyList(Date date)
        : m_value(date)
    {
    }
    PropertyList(QByteArray bytes)
        : m_value(std::move(bytes))
    {
    }
    PropertyList(PropertyListArray array)
        : m_value(std::move(array))
    {
    }
    PropertyList(PropertyListDictionary dictionary)
        : m_value(std::move(dictionary))
    {
    }

    const Value& value() const { return m_value; }
    template<typename T>
    const T* get() const
    {
        return std::get_if<T>(&m_value);
    }

    bool operator==(const PropertyList&) const = default;

private:
    Value m_value;
};

// The binary property-list format (bplist00). Writing fails only for a date
// the format's 32-bit seconds cannot hold (before about 1933 or after about
// 2069); reading fails for bytes that are not a binary property list or that
// hold a kind outside PropertyList (a UID), and never reads past the bytes.
std::optional<QByteArray> writeBinaryPropertyList(const PropertyList& value);
std::optional<PropertyList> readBinaryPropertyList(const QByteArray& bytes);

} // namespace Platform
