#pragma once

#include <Platform/ObjectID.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <any>
#include <chrono>
#include <concepts>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace Platform {

// Dates are kept to the microsecond, the precision the store writes.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

inline Timestamp toTimestamp(std::chrono::system_clock::time_point time)
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(time);
}

// The decoded value of a transformable attribute. Immutable and shared;
// two instances compare equal only through the attribute's codec.
class TransformedValue {
public:
    explicit TransformedValue(std::any object)
        : m_object(std::make_shared<const std::any>(std::move(object)))
    {
    }

    const std::any& object() const { return *m_object; }
    template<typename T>
    const T* as() const { return std::any_cast<T>(m_object.get()); }

    bool isSameInstance(const TransformedValue& other) const { return m_object == other.m_object; }

private:
    std::shared_ptr<const std::any> m_object;
};

// One attribute value, or a reference to objects for relationship keys.
// Null stands for "absent".
class Value {
public:
    enum class Kind { Null, Integer, Double, Boolean, String, Date, Bytes, Url, Transformed, Object, Objects };

    Value() = default;
    Value(std::nullptr_t) { }
    template<std::integral T>
        requires(!std::same_as<T, bool>)
    Value(T integer)
        : m_storage(static_cast<qint64>(integer))
    {
    }
    Value(double number)
        : m_storage(number)
    {
    }
    Value(bool flag)
        : m_storage(flag)
    {
    }
    Value(QString text)
        : m_storage(std::move(text))
    {
    }
    Value(const char* utf8)
        : m_storage(QString::fromUtf8(utf8))
    {
    }
    Value(Timestamp date)
        : m_storage(date)
    {
    }
    Value(QByteArray bytes)
        : m_storage(std::move(bytes))
    {
    }
    Value(QUrl url)
        : m_storage(std::move(url))
    {
    }
    Value(TransformedValue transformed)
        : m_storage(std::move(transformed))
    {
    }
    Value(ObjectID object)
        : m_storage(object)
    {
    }
    Value(std::vector<ObjectID> objects)
        : m_storage(std::move(objects))
    {
    }

    static Value transformed(std::any object) { return Value(TransformedValue(std::move(object))); }

    Kind kind() const { return static_cast<Kind>(m_storage.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    std::optional<qint64> integer() const;
    std::optional<double> number() const; // Integer, Double or Boolean as a double
    std::optional<bool> boolean() const;
    std::optional<QString> string() const;
    std::optional<Timestamp> date() const;
    std::optional<QByteArray> bytes() const;
    std::optional<QUrl> url() const;
    const TransformedValue* transformed() const { return std::get_if<TransformedValue>(&m_storage); }
    std::optional<ObjectID> object() const;
    const std::vector<ObjectID>* objects() const { return std::get_if<std::vector<ObjectID>>(&m_storage); }

    // Exact equality of kind and content; transformed values by instance
    // (attributes compare them through their codec).
    bool operator==(const Value& other) const;

    // Text for debugging: kind and size only, never the content, since values
    // may be clipboard content.
    QString debugDescription() const;

private:
    std::variant<std::monostate, qint64, double, bool, QString, Timestamp, QByteArray, QUrl, TransformedValue, ObjectID,
        std::vector<ObjectID>>
        m_storage;
};

} // namespace Platform
