/*
 * Translates field values between their in-memory variant and the [kind, payload] arrays kept in a
 * record's row, and checks names and sizes. Writing goes through storedFieldValue for each field
 * and then encodeStoredFields for the whole map; reading runs decodeStoredFields first and then
 * fieldValueFromStored for each entry. The kind numbers are part of the stored data, so
 * renumbering them would make existing rows read back as the wrong type. Reading checks the shape
 * of what it finds and answers a mismatch with an internal error instead of a default value.
 */
#include "LocalCloudFields.h"

#include <Platform/CloudError.h>
#include <Platform/Archiving.h>

#include <QRegularExpression>

namespace Platform {

namespace {

// Kinds follow CloudFieldValue's variant order.
constexpr std::int64_t Text = 0, Integer = 1, Double = 2, Timestamp = 3, Bytes = 4, Asset = 5, Reference = 6,
                       ReferenceList = 7;

// The order is name, then zone, and referenceFromStored reads it back by position: record "a" in
// zone "notes" becomes ["a", "notes"].
ArchiveValue referenceValue(const CloudRecordReference& reference)
{
    return ArchiveArray { reference.recordID.name, reference.recordID.zone };
}

// Both pointers stay null unless the array has exactly two elements and both are text, so one test
// covers each way the shape can be wrong.
Result<CloudRecordReference> referenceFromStored(const ArchiveValue& stored)
{
    const auto* pair = stored.asArray();
    const QString* name = pair && pair->size() == 2 ? (*pair)[0].asText() : nullptr;
    const QString* zone = pair && pair->size() == 2 ? (*pair)[1].asText() : nullptr;
    if (!name || !zone)
        return cloudLayerError(CloudErrorCode::InternalError, "stored fields: bad reference");
    return CloudRecordReference { CloudRecordID { QString(*name), QString(*zone) } };
}

Error malformed() { return cloudLayerError(CloudErrorCode::InternalError, "stored fields: bad value"); }

} // namespace

// The integer 42 becomes [1, 42], while a timestamp of 42 milliseconds becomes [3, 42]; the kind
// alone tells them apart on reading. assetHash matters just for an asset, whose file path is not
// stored.
ArchiveValue storedFieldValue(const CloudFieldValue& value, const QByteArray& assetHash)
{
    struct Visitor {
        const QByteArray& hash;
        ArchiveValue operator()(const QString& text) { return ArchiveArray { Text, text }; }
        ArchiveValue operator()(std::int64_t integer) { return ArchiveArray { Integer, integer }; }
        ArchiveValue operator()(double number) { return ArchiveArray { Double, number }; }
        ArchiveValue operator()(CloudTimestamp time) { return ArchiveArray { Timestamp, time.milliseconds }; }
        ArchiveValue operator()(const QByteArray& bytes) { return ArchiveArray { Bytes, bytes }; }
        ArchiveValue operator()(const CloudAssetFile&) { return ArchiveArray { Asset, hash }; }
        ArchiveValue operator()(const CloudRecordReference& reference)
        {
            return ArchiveArray { Reference, referenceValue(reference) };
        }
        ArchiveValue operator()(const CloudReferenceList& list)
        {
            ArchiveArray references;
            for (const auto& reference : list)
                references.push_back(referenceValue(reference));
            return ArchiveArray { ReferenceList, std::move(references) };
        }
    };
    return std::visit(Visitor { assetHash }, value);
}

Result<QByteArray> encodeStoredFields(const StoredFields& fields) { return archiveRootValue(fields); }

// The callers decode rows that are not deleted; a tombstone's fields column is NULL and holds no
// map.
Result<StoredFields> decodeStoredFields(const QByteArray& data)
{
    auto root = unarchiveRootValue(data);
    TOLVAN_TRY(root);
    const auto* map = root->asMap();
    if (!map)
        return malformed();
    return *map;
}

// Gives no hash both for other kinds and for a malformed value, so a caller can scan a whole field
// map without handling errors.
std::optional<QByteArray> storedAssetHash(const ArchiveValue& stored)
{
    const auto* pair = stored.asArray();
    if (!pair || pair->size() != 2 || !(*pair)[0].asInteger() || *(*pair)[0].asInteger() != Asset)
        return std::nullopt;
    const auto* hash = (*pair)[1].asBytes();
    return hash ? std::optional(*hash) : std::nullopt;
}

// A payload of the wrong type breaks out of the switch and ends, like an unknown kind, in the
// malformed error at the bottom.
Result<CloudFieldValue> fieldValueFromStored(const ArchiveValue& stored,
    const std::function<Result<QString>(const QByteArray& hash)>& assetPath)
{
    const auto* pair = stored.asArray();
    if (!pair || pair->size() != 2 || !(*pair)[0].asInteger())
        return malformed();
    const ArchiveValue& payload = (*pair)[1];
    switch (*(*pair)[0].asInteger()) {
    case Text:
        if (payload.asText())
            return CloudFieldValue(*payload.asText());
        break;
    case Integer:
        if (payload.asInteger())
            return CloudFieldValue(*payload.asInteger());
        break;
    case Double:
        if (payload.asDouble())
            return CloudFieldValue(*payload.asDouble());
        break;
    case Timestamp:
        if (payload.asInteger())
            return CloudFieldValue(CloudTimestamp { *payload.asInteger() });
        break;
    case Bytes:
        if (payload.asBytes())
            return CloudFieldValue(*payload.asBytes());
        break;
    case Asset:
        if (payload.asBytes()) {
            // The callback may do real work, such as writing the asset to a file, so its error is
            // passed on as it is.
            auto path = assetPath(*payload.asBytes());
            TOLVAN_TRY(path);
            return CloudFieldValue(CloudAssetFile { *path });
        }
        break;
    case Reference: {
        auto reference = referenceFromStored(payload);
        TOLVAN_TRY(reference);
        return CloudFieldValue(*reference);
    }
    case ReferenceList:
        // An empty list is valid and stays empty, but one bad element fails the whole value.
        if (const auto* list = payload.asArray()) {
            CloudReferenceList references;
            for (const auto& element : *list) {
                auto reference = referenceFromStored(element);
                TOLVAN_TRY(reference);
                references.push_back(*reference);
            }
            return CloudFieldValue(std::move(references));
        }
        break;
    default:
        break;
    }
    return malformed();
}

// Text counts in UTF-8 bytes, not characters, so "é" counts 2. A reference counts its record and
// zone names: "ab" in "notes" is 2 + 5 = 7, and a list adds up its elements.
qint64 fieldValueSize(const CloudFieldValue& value)
{
    struct Visitor {
        qint64 operator()(const QString& text) { return text.toUtf8().size(); }
        qint64 operator()(std::int64_t) { return 8; }
        qint64 operator()(double) { return 8; }
        qint64 operator()(CloudTimestamp) { return 8; }
        qint64 operator()(const QByteArray& bytes) { return bytes.size(); }
        qint64 operator()(const CloudAssetFile&) { return 0; }
        qint64 operator()(const CloudRecordReference& reference) { return size(reference); }
        qint64 operator()(const CloudReferenceList& list)
        {
            qint64 total = 0;
            for (const auto& reference : list)
                total += size(reference);
            return total;
        }
        static qint64 size(const CloudRecordReference& reference)
        {
            return reference.recordID.name.toUtf8().size() + reference.recordID.zone.toUtf8().size();
        }
    };
    return std::visit(Visitor {}, value);
}

// The limit is on UTF-8 bytes: 127 two-byte letters make 254 and pass, 128 make 256 and fail. Zone
// names in delete requests are held to the same rule.
bool isValidRecordName(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return !utf8.isEmpty() && utf8.size() <= 255 && !utf8.contains('\0');
}

bool isValidFieldKey(const QString& key)
{
    // One letter plus up to 254 more characters gives a limit of 255. \z matches only at the very
    // end, where $ would also accept a trailing newline.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z][A-Za-z0-9_]{0,254}\\z"));
    return pattern.match(key).hasMatch();
}

} // namespace Platform
