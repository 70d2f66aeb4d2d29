/*
 * Writes a map of archive values as CBOR bytes. encode() starts a Writer at the root with depth 1;
 * writeValue then picks the form for each value and recurses through writeArray, writeMap and
 * writeObject for containers. The value count is shared by the whole walk, while the depth is
 * passed down as an argument. An error at any level stops the walk, and encode() returns that
 * error instead of the bytes written so far.
 */
#include "ArchiveCbor.h"

#include <Platform/ArchiveError.h>

#include <QCborStreamWriter>

#include <type_traits>

namespace Platform::ArchiveCbor {

namespace {

// Checks the same limits as the reader while it writes, so that an archive
// that would not read back is never handed out.
class Writer {
public:
    Writer(QByteArray* output, const ArchiveLimits& limits)
        : m_writer(output)
        , m_limits(limits)
    {
    }

    Status writeMap(const ArchiveMap& map, int depth)
    {
        TOLVAN_TRY(enterContainer(depth));
        // The size goes out ahead of the entries, which gives the definite length the reader
        // insists on. writeEntries must therefore write exactly this many pairs or fail.
        m_writer.startMap(map.size());
        TOLVAN_TRY(writeEntries(map, depth));
        m_writer.endMap();
        return {};
    }

private:
    Status writeEntries(const ArchiveMap& map, int depth)
    {
        for (const auto& [key, value] : map) {
            // UTF-8 turns each lone surrogate into "?", so two different keys
            // could be written alike and the archive would not read back.
            if (!key.isValidUtf16())
                return archiveError(ArchiveErrorCode::Malformed, "key that is not valid Unicode");
            m_writer.append(QStringView(key));
            TOLVAN_TRY(writeValue(value, depth));
        }
        return {};
    }

    Status writeValue(const ArchiveValue& value, int depth)
    {
        if (++m_valueCount > m_limits.maximumValueCount)
            return archiveError(ArchiveErrorCode::LimitExceeded, "archive holds too many values");
        switch (value.type()) {
        case ArchiveValue::Type::Bytes:
            m_writer.append(*value.asBytes());
            return {};
        case ArchiveValue::Type::Text:
            m_writer.append(QStringView(*value.asText()));
            return {};
        case ArchiveValue::Type::Integer:
            // Where std::int64_t is long and qint64 is long long, append would be ambiguous
            // without the cast. Qt picks the unsigned or negative CBOR form by the sign.
            m_writer.append(static_cast<qint64>(*value.asInteger()));
            return {};
        case ArchiveValue::Type::Double:
            m_writer.append(*value.asDouble());
            return {};
        case ArchiveValue::Type::Boolean:
            m_writer.append(*value.asBoolean());
            return {};
        case ArchiveValue::Type::Array:
            return writeArray(*value.asArray(), depth + 1);
        case ArchiveValue::Type::Map:
            return writeMap(*value.asMap(), depth + 1);
        case ArchiveValue::Type::Object:
            return writeObject(*value.asObject(), depth + 1);
        }
        // No enumerator gets here; a variant left without a value by an exception would, as its
        // index matches no case.
        return archiveError(ArchiveErrorCode::Malformed, "value of unknown type");
    }

    Status writeArray(const ArchiveArray& array, int depth)
    {
        TOLVAN_TRY(enterContainer(depth));
        m_writer.startArray(array.size());
        for (const auto& element : array) {
            TOLVAN_TRY(writeValue(element, depth));
        }
        m_writer.endArray();
        return {};
    }

    // The object's keyed values sit at the object's own depth.
    Status writeObject(const ArchivedObject& object, int depth)
    {
        TOLVAN_TRY(enterContainer(depth));
        if (object.className.isEmpty())
            return archiveError(ArchiveErrorCode::Malformed, "object without a class name");
        // A tag labels the item written right after it, so nothing may come between it and the
        // array.
        m_writer.append(QCborTag(kObjectTag));
        m_writer.startArray(2);
        m_writer.append(QStringView(object.className));
        m_writer.startMap(object.values.size());
        // Goes around writeValue, so the map of values is not counted apart from its object, as in
        // the reader.
        TOLVAN_TRY(writeEntries(object.values, depth));
        m_writer.endMap();
        m_writer.endArray();
        return {};
    }

    Status enterContainer(int depth)
    {
        if (depth > m_limits.maximumDepth)
            return archiveError(ArchiveErrorCode::LimitExceeded, "archive nests too deeply");
        return {};
    }

    QCborStreamWriter m_writer;
    const ArchiveLimits& m_limits;
    qsizetype m_valueCount { 0 };
};

} // namespace

Result<QByteArray> encode(const ArchiveMap& root, const ArchiveLimits& limits)
{
    QByteArray output;
    {
        // The scope ends the writer, which holds a pointer to the output, before the output is
        // measured and returned.
        Writer writer(&output, limits);
        TOLVAN_TRY(writer.writeMap(root, 1));
    }
    if (output.size() > limits.maximumSize)
        return archiveError(ArchiveErrorCode::LimitExceeded,
            "archive of " + std::to_string(output.size()) + " bytes is over the size limit");
    return output;
}

} // namespace Platform::ArchiveCbor
