/*
 * Converts record fields to and from the JSON in which the database stores them, an object with a
 * type tag "t" and a value "v". postgresFieldValue writes that form and cloudFieldFromPostgres
 * reads it back, so a new type or a changed tag has to be handled in both. Assets are stored as a
 * hash only: postgresAssetHashes lists the hashes so that their contents can be fetched before the
 * fields are decoded.
 */
#include "PostgresFields.h"

#include <Platform/CloudError.h>

#include <QJsonArray>

namespace Platform {

namespace {

QJsonObject referenceJson(const CloudRecordReference& reference)
{
    return QJsonObject { { "n", reference.recordID.name }, { "z", reference.recordID.zone } };
}

// A value that is not an object reads as an empty one, so it fails the same test as a missing name
// or zone.
std::optional<CloudRecordReference> referenceFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    if (!object.value("n").isString() || !object.value("z").isString())
        return std::nullopt;
    return CloudRecordReference { CloudRecordID { object.value("n").toString(), object.value("z").toString() } };
}

Error malformed() { return cloudLayerError(CloudErrorCode::InternalError, "stored field is malformed"); }

} // namespace

QJsonObject postgresFieldValue(const CloudFieldValue& value, const QByteArray& assetHash)
{
    struct Visitor {
        const QByteArray& hash;
        QJsonObject operator()(const QString& text) { return { { "t", "s" }, { "v", text } }; }
        // Sent as a string because a JSON number read as a double is exact only up to 2^53:
        // 9007199254740993 would come back as 9007199254740992.
        QJsonObject operator()(std::int64_t integer) { return { { "t", "i" }, { "v", QString::number(integer) } }; }
        QJsonObject operator()(double number)
        {
            // The shortest text that reads back as the same double, so 0.1 is stored as "0.1". A
            // string can also hold infinity and NaN, which JSON numbers cannot.
            return { { "t", "d" }, { "v", QString::number(number, 'g', QLocale::FloatingPointShortest) } };
        }
        QJsonObject operator()(CloudTimestamp date)
        {
            return { { "t", "ts" }, { "v", QString::number(date.milliseconds) } };
        }
        QJsonObject operator()(const QByteArray& bytes)
        {
            return { { "t", "b" }, { "v", QString::fromLatin1(bytes.toBase64()) } };
        }
        QJsonObject operator()(const CloudAssetFile&) { return { { "t", "a" }, { "v", QString::fromLatin1(hash.toHex()) } }; }
        QJsonObject operator()(const CloudRecordReference& reference)
        {
            return { { "t", "r" }, { "v", referenceJson(reference) } };
        }
        QJsonObject operator()(const CloudReferenceList& list)
        {
            QJsonArray array;
            for (const auto& reference : list)
                array.append(referenceJson(reference));
            return { { "t", "rl" }, { "v", array } };
        }
    };
    return std::visit(Visitor { assetHash }, value);
}

// A branch returns only when its value parses; otherwise control falls through to the malformed
// error at the end. An "i" with "12x" leaves ok false and ends there, as does an unknown tag.
Result<CloudFieldValue> cloudFieldFromPostgres(const QJsonObject& stored,
    const std::function<Result<QString>(const QByteArray& hash)>& assetPath)
{
    const QString type = stored.value("t").toString();
    const QJsonValue value = stored.value("v");
    bool ok = false;
    if (type == QLatin1String("s") && value.isString())
        return CloudFieldValue(value.toString());
    if (type == QLatin1String("i") && value.isString()) {
        const qint64 integer = value.toString().toLongLong(&ok);
        if (ok)
            return CloudFieldValue(std::int64_t(integer));
    }
    if (type == QLatin1String("d") && value.isString()) {
        const double number = value.toString().toDouble(&ok);
        if (ok)
            return CloudFieldValue(number);
    }
    if (type == QLatin1String("ts") && value.isString()) {
        const qint64 milliseconds = value.toString().toLongLong(&ok);
        if (ok)
            return CloudFieldValue(CloudTimestamp { milliseconds });
    }
    if (type == QLatin1String("b") && value.isString()) {
        // Strict decoding: by default Qt skips invalid characters and would return altered bytes.
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return CloudFieldValue(*decoded);
    }
    if (type == QLatin1String("a") && value.isString()) {
        const QByteArray hash = QByteArray::fromHex(value.toString().toLatin1());
        // fromHex skips characters that are not hex digits, so the size test also catches damaged
        // text. A full hash is 64 digits, or 32 bytes.
        if (hash.size() != 32)
            return malformed();
        auto path = assetPath(hash);
        TOLVAN_TRY(path);
        return CloudFieldValue(CloudAssetFile { *path });
    }
    if (type == QLatin1String("r")) {
        if (auto reference = referenceFrom(value))
            return CloudFieldValue(*reference);
    }
    if (type == QLatin1String("rl") && value.isArray()) {
        CloudReferenceList list;
        for (const auto& entry : value.toArray()) {
            auto reference = referenceFrom(entry);
            // One bad entry fails the whole list, so no reference is dropped silently. An empty
            // array is valid and gives an empty list.
            if (!reference)
                return malformed();
            list.push_back(*reference);
        }
        return CloudFieldValue(std::move(list));
    }
    return malformed();
}

// Hashes are neither checked nor made unique: two fields with the same asset list it twice, and
// the length is tested later by cloudFieldFromPostgres.
std::vector<QByteArray> postgresAssetHashes(const QJsonObject& fields)
{
    std::vector<QByteArray> hashes;
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        const QJsonObject stored = field.value().toObject();
        if (stored.value("t").toString() == QLatin1String("a"))
            hashes.push_back(QByteArray::fromHex(stored.value("v").toString().toLatin1()));
    }
    return hashes;
}

} // namespace Platform
