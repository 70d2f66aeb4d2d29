#include <Platform/Value.h>

namespace Platform {

std::optional<qint64> Value::integer() const
{
    if (auto* value = std::get_if<qint64>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<double> Value::number() const
{
    if (auto* value = std::get_if<qint64>(&m_storage))
        return static_cast<double>(*value);
    if (auto* value = std::get_if<double>(&m_storage))
        return *value;
    if (auto* value = std::get_if<bool>(&m_storage))
        return *value ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<bool> Value::boolean() const
{
    if (auto* value = std::get_if<bool>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<QString> Value::string() const
{
    if (auto* value = std::get_if<QString>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<Timestamp> Value::date() const
{
    if (auto* value = std::get_if<Timestamp>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<QByteArray> Value::bytes() const
{
    if (auto* value = std::get_if<QByteArray>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<QUrl> Value::url() const
{
    if (auto* value = std::get_if<QUrl>(&m_storage))
        return *value;
    return std::nullopt;
}

std::optional<ObjectID> Value::object() const
{
    if (auto* value = std::get_if<ObjectID>(&m_storage))
        return *value;
    return std::nullopt;
}

bool Value::operator==(const Value& other) const
{
    if (m_storage.index() != other.m_storage.index())
        return false;
    switch (kind()) {
    case Kind::Null:
        return true;
    case Kind::Integer:
        return std::get<qint64>(m_storage) == std::get<qint64>(other.m_storage);
    case Kind::Double:
        return std::get<double>(m_storage) == std::get<double>(other.m_storage);
    case Kind::Boolean:
        return std::get<bool>(m_storage) == std::get<bool>(other.m_storage);
    case Kind::String:
        return std::get<QString>(m_storage) == std::get<QString>(other.m_storage);
    case Kind::Date:
        return std::get<Timestamp>(m_storage) == std::get<Timestamp>(other.m_storage);
    case Kind::Bytes:
        return std::get<QByteArray>(m_storage) == std::get<QByteArray>(other.m_storage);
    case Kind::Url:
        // Compared in the form the store writes, so equal means "stores the same".
        return std::get<QUrl>(m_storage).toEncoded() == std::get<QUrl>(other.m_storage).toEncoded();
    case Kind::Transformed:
        return std::get<TransformedValue>(m_storage).isSameInstance(std::get<TransformedValue>(other.m_storage));
    case Kind::Object:
        return std::get<ObjectID>(m_storage) == std::get<ObjectID>(other.m_storage);
    case Kind::Objects:
        return std::get<std::vector<ObjectID>>(m_storage) == std::get<std::vector<ObjectID>>(other.m_storage);
    }
    return false;
}

QString Value::debugDescription() const
{
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Integer:
        return QStringLiteral("integer");
    case Kind::Double:
        return QStringLiteral("double");
    case Kind::Boolean:
        return QStringLiteral("boolean");
    case Kind::String:
        return QStringLiteral("string(%1 units)").arg(std::get<QString>(m_storage).size());
    case Kind::Date:
        return QStringLiteral("date");
    case Kind::Bytes:
        return QStringLiteral("bytes(%1)").arg(std::get<QByteArray>(m_storage).size());
    case Kind::Url:
        return QStringLiteral("url");
    case Kind::Transformed:
        return QStringLiteral("transformed");
    case Kind::Object:
        return QStringLiteral("object(%1)").arg(std::get<ObjectID>(m_storage).description());
    case Kind::Objects:
        return QStringLiteral("objects(%1)").arg(std::get<std::vector<ObjectID>>(m_storage).size());
    }
    return {};
}

} // namespace Platform
