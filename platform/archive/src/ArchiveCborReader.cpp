/*
 * Turns the bytes of a CBOR archive back into its root map, or fails with an error and no partial
 * map. decode() turns away oversized and empty input, then one Reader goes through the data once,
 * front to back: readRoot reads the outer map, and readValue picks a method by the type of the
 * current item, recursing for containers. They share one stream position and one value count, so a
 * method that reads a value must leave the stream just past it.
 */
#include "ArchiveCbor.h"

#include <Platform/ArchiveError.h>

#include <QCborStreamReader>

#include <limits>

namespace Platform::ArchiveCbor {

namespace {

Error malformed(const std::string& what, qint64 offset)
{
    return archiveError(ArchiveErrorCode::Malformed, what + " at byte " + std::to_string(offset));
}

// Reads one archive strictly. Every container and string length is checked
// against the bytes that are left before anything is read or allocated for
// it; vectors grow with the values actually read, never from a declared count.
// Recursion is bounded by ArchiveLimits::maximumDepth.
class Reader {
public:
    Reader(const QByteArray& data, const ArchiveLimits& limits)
        : m_reader(data)
        , m_size(data.size())
        , m_limits(limits)
    {
    }

    // The root map is read directly at depth 1 and not through readValue, so it does not add to
    // the value count, while its entries do.
    Result<ArchiveMap> readRoot()
    {
        if (!m_reader.isMap())
            return failure("archive is not a map");
        ArchiveMap root;
        TOLVAN_TRY(readMapBody(root, 1, MapForm::Plain));
        // Leaving the root moves the reader onto whatever follows it.
        if (m_reader.currentOffset() != m_size)
            return malformed("trailing bytes", m_reader.currentOffset());
        return root;
    }

private:
    enum class MapForm { Plain, ObjectValues };

    // Here `depth` is that of the enclosing container, so only the cases that open a container add
    // one: an array directly in the root map is read at depth 2, and a number beside it needs no
    // depth check.
    Result<ArchiveValue> readValue(int depth)
    {
        // Counting comes first, so a container counts itself before its elements: an array of
        // three integers uses 4 of the allowed values.
        if (++m_valueCount > m_limits.maximumValueCount)
            return archiveError(ArchiveErrorCode::LimitExceeded, "archive holds too many values");
        switch (m_reader.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
            return readInteger();
        case QCborStreamReader::ByteArray:
            return readBytes();
        case QCborStreamReader::String:
            return readText();
        case QCborStreamReader::Array:
            return readArray(depth + 1);
        case QCborStreamReader::Map: {
            ArchiveMap map;
            TOLVAN_TRY(readMapBody(map, depth + 1, MapForm::Plain));
            return ArchiveValue(std::move(map));
        }
        case QCborStreamReader::Tag:
            return readObject(depth + 1);
        case QCborStreamReader::Double: {
            double number = m_reader.toDouble();
            TOLVAN_TRY(advance());
            return ArchiveValue(number);
        }
        // Booleans share this stream type with null, undefined and other simple values, which end
        // in the refusal.
        case QCborStreamReader::SimpleType:
            if (m_reader.isBool()) {
                bool boolean = m_reader.toBool();
                TOLVAN_TRY(advance());
                return ArchiveValue(boolean);
            }
            return failure("simple value outside the format");
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
            return failure("short float outside the format");
        // The stream turns Invalid when it cannot parse the next item or has run out of input.
        case QCborStreamReader::Invalid:
            break;
        }
        return failure("not a value");
    }

    Result<ArchiveValue> readInteger()
    {
        std::int64_t integer = 0;
        if (m_reader.isUnsignedInteger()) {
            quint64 magnitude = m_reader.toUnsignedInteger();
            if (magnitude > quint64(std::numeric_limits<std::int64_t>::max()))
                return failure("integer out of range");
            integer = std::int64_t(magnitude);
        } else {
            // Qt gives the absolute value, which wraps to 0 for -2^64.
            quint64 magnitude = quint64(m_reader.toNegativeInteger());
            if (magnitude == 0 || magnitude - 1 > quint64(std::numeric_limits<std::int64_t>::max()))
                return failure("integer out of range");
            // Taking one off before negating keeps the arithmetic within int64. For -2^63 the
            // magnitude is 2^63, so magnitude - 1 is 2^63 - 1, and negating that and subtracting 1
            // gives the int64 minimum. For -1 the magnitude is 1, giving 0 - 1.
            integer = -std::int64_t(magnitude - 1) - 1;
        }
        TOLVAN_TRY(advance());
        return ArchiveValue(integer);
    }

    Status checkStringLength()
    {
        if (!m_reader.isLengthKnown())
            return failure("string of indefinite length");
        if (m_reader.length() > quint64(m_size - m_reader.currentOffset()))
            return failure("string longer than the archive");
        return {};
    }

    // Qt hands out a string in chunks, so reading goes on until EndOfString, even after a chunk
    // that holds the whole string. EndOfString also moves the stream to the next item, so strings
    // need no advance().
    Result<ArchiveValue> readBytes()
    {
        TOLVAN_TRY(checkStringLength());
        QByteArray bytes;
        for (;;) {
            auto chunk = m_reader.readByteArray();
            if (chunk.status == QCborStreamReader::Error)
                return failure("unreadable byte string");
            if (chunk.status == QCborStreamReader::EndOfString)
                return ArchiveValue(std::move(bytes));
            bytes += chunk.data;
        }
    }

    // Does no counting itself, so a map key does not add to the value count. Qt reports bytes that
    // are not valid UTF-8 as Error.
    Result<QString> readTextString()
    {
        if (!m_reader.isString())
            return failure("expected text");
        TOLVAN_TRY(checkStringLength());
        QString text;
        for (;;) {
            auto chunk = m_reader.readString();
            if (chunk.status == QCborStreamReader::Error)
                return failure("unreadable text string");
            if (chunk.status == QCborStreamReader::EndOfString)
                return text;
            text += chunk.data;
        }
    }

    Result<ArchiveValue> readText()
    {
        auto text = readTextString();
        TOLVAN_TRY(text);
        return ArchiveValue(std::move(text).value());
    }

    // A container's declared count must fit the bytes that are left (every
    // element takes at least one byte, every map entry two) and the values
    // still allowed. Callers loop on the count it returns, not on hasNext():
    // Qt's hasNext() also turns false when the input ends early, which would
    // let a cut archive pass as a shorter one.
    Result<quint64> enterContainer(int depth, quint64 bytesPerElement)
    {
        if (depth > m_limits.maximumDepth)
            return archiveError(ArchiveErrorCode::LimitExceeded, "archive nests too deeply");
        if (!m_reader.isLengthKnown())
            return failure("container of indefinite length");
        quint64 count = m_reader.length();
        // Dividing the bytes left cannot overflow, as multiplying the count could. With 10 bytes
        // left a map may declare at most 5 entries, and a count of 2^63 is refused where doubling
        // it would wrap to 0.
        if (count > quint64(m_size - m_reader.currentOffset()) / bytesPerElement)
            return failure("container longer than the archive");
        // Refuses a container that cannot fit the cap at its start, instead of after reading
        // values up to the cap.
        if (count > quint64(m_limits.maximumValueCount - m_valueCount))
            return archiveError(ArchiveErrorCode::LimitExceeded, "archive holds too many values");
        if (!m_reader.enterContainer())
            return failure("unreadable container");
        return count;
    }

    Status leaveContainer()
    {
        if (m_reader.hasNext())
            return failure("container holds more than it declares");
        if (!m_reader.leaveContainer())
            return failure("unreadable container end");
        return {};
    }

    Result<ArchiveValue> readArray(int depth)
    {
        auto count = enterContainer(depth, 1);
        TOLVAN_TRY(count);
        ArchiveArray array;
        for (quint64 index = 0; index < *count; ++index) {
            auto element = readValue(depth);
            TOLVAN_TRY(element);
            array.push_back(std::move(element).value());
        }
        TOLVAN_TRY(leaveContainer());
        return ArchiveValue(std::move(array));
    }

    // Serves the root, nested maps and an object's keyed values. The last come here without
    // passing readValue, so an object counts as one value, not two. Keys may arrive in any order,
    // since ArchiveMap sorts them.
    Status readMapBody(ArchiveMap& map, int depth, MapForm form)
    {
        if (!m_reader.isMap())
            return failure(form == MapForm::ObjectValues ? "object values are not a map" : "expected a map");
        auto count = enterContainer(depth, 2);
        TOLVAN_TRY(count);
        for (quint64 index = 0; index < *count; ++index) {
            qint64 keyOffset = m_reader.currentOffset();
            auto key = readTextString();
            TOLVAN_TRY(key);
            // Without this check emplace would silently keep the first entry and drop the second.
            if (map.contains(*key))
                return malformed("duplicate key", keyOffset);
            auto value = readValue(depth);
            TOLVAN_TRY(value);
            map.emplace(std::move(key).value(), std::move(value).value());
        }
        return leaveContainer();
    }

    // Tag 27 over [class name, keyed values]; any other tag is outside the format.
    Result<ArchiveValue> readObject(int depth)
    {
        if (m_reader.toTag() != QCborTag(kObjectTag))
            return failure("tag outside the format");
        // The stream treats a tag as an item of its own; the step lands on the item it labels.
        TOLVAN_TRY(advance());
        if (!m_reader.isArray())
            return failure("object is not an array");
        auto count = enterContainer(depth, 1);
        TOLVAN_TRY(count);
        if (*count != 2)
            return failure("object is not a pair of class name and values");
        ArchivedObject object;
        auto className = readTextString();
        TOLVAN_TRY(className);
        if (className->isEmpty())
            return failure("object without a class name");
        object.className = std::move(className).value();
        // The object and its values make one level.
        TOLVAN_TRY(readMapBody(object.values, depth, MapForm::ObjectValues));
        TOLVAN_TRY(leaveContainer());
        return ArchiveValue(std::move(object));
    }

    // Steps past a number, a Boolean or a tag. The stream's getters only look at the current item,
    // so without this step it would be read again.
    Status advance()
    {
        if (!m_reader.next())
            return failure("truncated value");
        return {};
    }

    // Call it before the stream moves on, because the offset and Qt's error come from its current
    // state. Readable CBOR that is merely outside the format has no Qt error to add.
    Error failure(const std::string& what)
    {
        auto error = m_reader.lastError();
        if (error != QCborError::NoError)
            return malformed(what + " (" + error.toString().toStdString() + ")", m_reader.currentOffset());
        return malformed(what, m_reader.currentOffset());
    }

    QCborStreamReader m_reader;
    qint64 m_size;
    // A reference, so the limits must outlive the Reader.
    const ArchiveLimits& m_limits;
    // Runs over the whole archive and never goes down, so it caps the total and not one
    // container's size.
    qsizetype m_valueCount { 0 };
};

} // namespace

Result<ArchiveMap> decode(const QByteArray& data, const ArchiveLimits& limits)
{
    if (data.size() > limits.maximumSize)
        return archiveError(ArchiveErrorCode::LimitExceeded,
            "archive of " + std::to_string(data.size()) + " bytes is over the size limit");
    if (data.isEmpty())
        return archiveError(ArchiveErrorCode::Malformed, "empty archive");
    Reader reader(data, limits);
    return reader.readRoot();
}

} // namespace Platform::ArchiveCbor
