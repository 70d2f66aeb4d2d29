#include "RowCodec.h"

#include "CarriedValues.h"
#include "ExternalStorage.h"
#include "StoreLog.h"

#include <Platform/EntityDescription.h>
#include <Platform/ObjectStoreError.h>

#include <algorithm>

namespace Platform::detail {

namespace {

void logUnreadable(const AttributeDescription& attribute, const std::string& why)
{
    storeLog().write(LogType::Error,
        "unreadable stored value of " + attribute.entity->name() + "." + attribute.name + ": " + why);
}

// A packed column's first byte: what follows is the packing's form, or the
// bytes themselves after this escape (for bytes that begin with either).
constexpr char kPackedForm = 1;
constexpr char kEscaped = 0;

QByteArray packedColumn(const ColumnPacking& packing, const QByteArray& bytes)
{
    if (auto packed = packing.pack(bytes))
        return char(kPackedForm) + *packed;
    if (!bytes.isEmpty() && (bytes.front() == kPackedForm || bytes.front() == kEscaped))
        return char(kEscaped) + bytes;
    return bytes;
}

std::optional<QByteArray> unpackedColumn(const ColumnPacking& packing, const QByteArray& column)
{
    if (column.isEmpty() || (column.front() != kPackedForm && column.front() != kEscaped))
        return column;
    if (column.front() == kEscaped)
        return column.mid(1);
    return packing.unpack(QByteArrayView(column).sliced(1));
}

bool isLowercaseHex(const QString& text)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar character) {
        const char16_t code = character.unicode();
        return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f');
    });
}

Result<SqliteValue> encodePlain(const AttributeDescription& attribute, const Value& value)
{
    if (value.isNull())
        return SqliteValue::null();
    switch (attribute.type) {
    case AttributeType::String:
        if (attribute.storesHexAsBytes && isLowercaseHex(*value.string()))
            return SqliteValue::fromBlob(QByteArray::fromHex(value.string()->toLatin1()));
        return SqliteValue::fromText(*value.string());
    case AttributeType::Integer64:
        return SqliteValue::fromInteger(*value.integer());
    case AttributeType::Double:
        return SqliteValue::fromReal(*value.number());
    case AttributeType::Boolean:
        return SqliteValue::fromInteger(*value.boolean() ? 1 : 0);
    case AttributeType::Date:
        return SqliteValue::fromInteger(value.date()->time_since_epoch().count());
    case AttributeType::Binary:
        if (attribute.packing)
            return SqliteValue::fromBlob(packedColumn(*attribute.packing, *value.bytes()));
        return SqliteValue::fromBlob(*value.bytes());
    case AttributeType::URI:
        return SqliteValue::fromText(QString::fromUtf8(value.url()->toEncoded()));
    case AttributeType::Transformable: {
        auto bytes = attribute.codec->encode(*value.transformed());
        if (!bytes) {
            return objectStoreError(ObjectStoreErrorCode::TypeMismatch,
                "cannot encode " + attribute.entity->name() + "." + attribute.name + ": " + bytes.error().message);
        }
        return SqliteValue::fromBlob(std::move(*bytes));
    }
    }
    return SqliteValue::null();
}

} // namespace

Result<SqliteValue> RowCodec::encode(const AttributeDescription& attribute, const Value& value, std::vector<QString>& created) const
{
    auto checked = attribute.coerce(value);
    TOLVAN_TRY(checked);
    if (m_carried && attribute.type == AttributeType::Transformable) {
        if (const auto* raw = m_carried->takeRaw(value))
            return SqliteValue::fromBlob(raw->bytes);
    }
    if (attribute.allowsExternalStorage && m_external && !value.isNull() && ExternalStorage::belongsOutside(*value.bytes())) {
        if (m_carried) {
            // Content carried by reference: the file is shared and stays unread.
            if (auto hash = m_carried->hashOfMapped(*value.bytes()); hash && m_external->exists(*hash))
                return SqliteValue::fromText(*hash);
        }
        bool made = false;
        auto hash = m_external->write(*value.bytes(), made);
        TOLVAN_TRY(hash);
        if (made)
            created.push_back(*hash);
        return SqliteValue::fromText(*hash);
    }
    return encodePlain(attribute, *checked);
}

Result<SqliteValue> RowCodec::encodeForComparison(const AttributeDescription& attribute, const Value& value)
{
    auto checked = attribute.coerce(value);
    TOLVAN_TRY(checked);
    return encodePlain(attribute, *checked);
}

Value RowCodec::decode(const AttributeDescription& attribute, const SqliteValue& column) const
{
    using Type = SqliteValue::Type;
    if (column.isNull())
        return {};
    const auto numeric = [&]() -> std::optional<qint64> {
        if (column.type == Type::Integer)
            return column.integer;
        if (column.type == Type::Real)
            return static_cast<qint64>(column.real);
        return std::nullopt;
    };
    switch (attribute.type) {
    case AttributeType::String:
        if (column.type == Type::Text)
            return QString::fromUtf8(column.bytes);
        if (column.type == Type::Blob && attribute.storesHexAsBytes)
            return QString::fromLatin1(column.bytes.toHex());
        break;
    case AttributeType::URI:
        if (column.type == Type::Text)
            return QUrl::fromEncoded(column.bytes, QUrl::StrictMode);
        break;
    case AttributeType::Integer64:
        if (auto integer = numeric())
            return *integer;
        break;
    case AttributeType::Boolean:
        if (auto integer = numeric())
            return *integer != 0;
        break;
    case AttributeType::Date:
        if (auto integer = numeric())
            return Timestamp(std::chrono::microseconds(*integer));
        break;
    case AttributeType::Double:
        if (column.type == Type::Real)
            return column.real;
        if (column.type == Type::Integer)
            return static_cast<double>(column.integer);
        break;
    case AttributeType::Binary:
        if (column.type == Type::Blob && attribute.packing) {
            if (auto bytes = unpackedColumn(*attribute.packing, column.bytes))
                return std::move(*bytes);
            logUnreadable(attribute, "a packed form this build does not know");
            if (m_carried)
                m_carried->noteLost(attribute);
            return {};
        }
        if (column.type == Type::Blob)
            return column.bytes;
        if (column.type == Type::Text && attribute.allowsExternalStorage) {
            if (!m_external) {
                logUnreadable(attribute, "external reference in a store without external storage");
                return {};
            }
            const QString hash = QString::fromUtf8(column.bytes);
            if (m_carried) {
                if (const auto file = m_external->fileFor(hash); !file.empty()) {
                    if (auto mapped = m_carried->mapExternal(file, hash))
                        return std::move(*mapped);
                }
            }
            auto bytes = m_external->read(hash);
            if (!bytes) {
                logUnreadable(attribute, bytes.error().message);
                // A file that is there but cannot be read may still be saved
                // by hand; a missing one is gone either way.
                std::error_code error;
                if (m_carried && m_external->exists(hash) && std::filesystem::file_size(m_external->fileFor(hash), error) > 0)
                    m_carried->noteLost(attribute);
                return {};
            }
            return std::move(*bytes);
        }
        break;
    case AttributeType::Transformable:
        if (column.type == Type::Blob) {
            auto decoded = attribute.codec->decode(column.bytes);
            if (!decoded) {
                logUnreadable(attribute, decoded.error().message);
                if (m_carried)
                    return m_carried->carryRaw(attribute, column.bytes);
                return {};
            }
            return Value(std::move(*decoded));
        }
        break;
    }
    logUnreadable(attribute, "unexpected column type");
    if (m_carried)
        m_carried->noteLost(attribute);
    return {};
}

} // namespace Platform::detail
