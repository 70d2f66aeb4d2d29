#include <TolvanCore/SyncableManagedObject.h>

#include <Platform/EntityDescription.h>
#include <Platform/Fatal.h>

namespace TolvanCore {

namespace {

std::optional<CloudValue> cloudValueOf(const Platform::Value& value)
{
    using Kind = Platform::Value::Kind;
    switch (value.kind()) {
    case Kind::Integer:
        return CloudValue(*value.integer());
    case Kind::Double:
        return CloudValue(*value.number());
    case Kind::Boolean:
        return CloudValue(*value.boolean());
    case Kind::String:
        return CloudValue(*value.string());
    case Kind::Date:
        return CloudValue(*value.date());
    case Kind::Bytes:
        return CloudValue(*value.bytes());
    case Kind::Url:
        return CloudValue(*value.url());
    case Kind::Null:
    case Kind::Transformed:
    case Kind::Object:
    case Kind::Objects:
        break;
    }
    return std::nullopt;
}

std::optional<Platform::Value> storedValueOf(const CloudValue& value)
{
    return std::visit(
        [](const auto& held) -> std::optional<Platform::Value> {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, CloudAsset> || std::is_same_v<T, CloudReference>
                || std::is_same_v<T, std::vector<CloudReference>>)
                return std::nullopt;
            else
                return Platform::Value(held);
        },
        value);
}

} // namespace

const std::set<std::string>& SyncableManagedObject::syncedPropertyKeys() const
{
    static const std::set<std::string> keys;
    return keys;
}

const char* SyncableManagedObject::cloudKitRecordNameKey() const
{
    Platform::fatalError("Must be overriden");
}

QString SyncableManagedObject::cloudKitRecordName() const
{
    return stringValue(cloudKitRecordNameKey()).value_or(QString());
}

std::optional<CloudValue> SyncableManagedObject::cloudKitValue(std::string_view key, const QString&) const
{
    if (!syncedPropertyKeys().contains(std::string(key)))
        return std::nullopt;
    const Platform::AttributeDescription* attribute = entity().attribute(key);
    if (!attribute)
        return std::nullopt;
    const Platform::Value current = value(key);
    if (current.isNull())
        return std::nullopt;
    switch (attribute->type) {
    case Platform::AttributeType::Binary:
        if (attribute->allowsExternalStorage) {
            if (auto asset = CloudAsset::create(*current.bytes()))
                return CloudValue(std::move(*asset));
            return std::nullopt;
        }
        return CloudValue(*current.bytes());
    case Platform::AttributeType::Transformable: {
        const Platform::TransformedValue* transformed = current.transformed();
        if (!transformed || !attribute->codec)
            return std::nullopt;
        auto archive = attribute->codec->encode(*transformed);
        if (!archive)
            return std::nullopt;
        return CloudValue(std::move(*archive));
    }
    default:
        return cloudValueOf(current);
    }
}

void SyncableManagedObject::setCloudKitValue(const std::optional<CloudValue>& value, std::string_view key)
{
    const Platform::AttributeDescription* attribute = entity().attribute(key);
    if (!attribute)
        return;
    if (!value) {
        setValue(key, Platform::Value());
        return;
    }
    switch (attribute->type) {
    case Platform::AttributeType::Binary:
        if (const auto* bytes = std::get_if<QByteArray>(&*value)) {
            setValue(key, *bytes);
        } else if (const auto* asset = std::get_if<CloudAsset>(&*value); asset && attribute->allowsExternalStorage) {
            if (auto unpacked = asset->decompressedData())
                setValue(key, std::move(*unpacked));
        }
        return;
    case Platform::AttributeType::Transformable:
        // A value that does not decode keeps the stored one: received bytes
        // never destroy what is there.
        if (const auto* bytes = std::get_if<QByteArray>(&*value); bytes && attribute->codec) {
            if (auto decoded = attribute->codec->decode(*bytes))
                setValue(key, Platform::Value(std::move(*decoded)));
        }
        return;
    default:
        if (auto stored = storedValueOf(*value)) {
            if (auto coerced = attribute->coerce(std::move(*stored)))
                setValue(key, std::move(*coerced));
        }
        return;
    }
}

} // namespace TolvanCore
