/*
 * Packs bytes into a ZIP archive with one entry and unpacks such an archive, refusing input that
 * breaks its limits. Both directions hand minizip a set of callbacks over a MemoryStream on the
 * caller's stack. Unpacking first checks the entry count, name, encryption flag, compression
 * method and claimed size, and only then reads the raw entry, inflates it if needed and compares
 * size and CRC-32 with the header. That order matters, because the inflating step reserves memory
 * by the claimed size. Failures come back as a ZipErrorCode with a message.
 */
#include "Sync/SingleEntryZip.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QDate>
#include <QTime>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace TolvanCore::detail {

namespace {

Platform::Error zipError(ZipErrorCode code, std::string message)
{
    return Platform::Error { code, std::move(message) };
}

// An archive in a QByteArray, seen by minizip through its I/O callbacks, so
// neither packing nor unpacking touches the file system.
struct MemoryStream {
    // Not owned: the byte array must outlive the minizip handle that works on it.
    QByteArray* bytes { nullptr };
    qint64 position { 0 };
    bool failed { false };
};

MemoryStream& streamOf(voidpf stream) { return *static_cast<MemoryStream*>(stream); }

// The opaque pointer is the stream itself and serves as the file handle too; the name is ignored.
// Only create mode empties the bytes, so opening for reading leaves the archive intact.
voidpf ZCALLBACK openStream(voidpf opaque, const void*, int mode)
{
    auto& stream = streamOf(opaque);
    stream.position = 0;
    stream.failed = false;
    if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        stream.bytes->clear();
    return opaque;
}

uLong ZCALLBACK readStream(voidpf, voidpf handle, void* buffer, uLong size)
{
    auto& stream = streamOf(handle);
    const qint64 available = std::max<qint64>(0, stream.bytes->size() - stream.position);
    // A read near the end is cut short: at position 90 of 100 bytes, a request for 32 yields 10,
    // and one at the end yields 0.
    const qint64 count = std::min<qint64>(available, static_cast<qint64>(size));
    if (count > 0)
        std::memcpy(buffer, stream.bytes->constData() + stream.position, static_cast<std::size_t>(count));
    stream.position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK writeStream(voidpf, voidpf handle, const void* buffer, uLong size)
{
    auto& stream = streamOf(handle);
    const qint64 end = stream.position + static_cast<qint64>(size);
    // Grows only when the write passes the end, since minizip also seeks back to fill in an
    // entry's header after its data. Such a write replaces bytes in the middle and must not cut
    // off what follows.
    if (end > stream.bytes->size())
        stream.bytes->resize(end);
    std::memcpy(stream.bytes->data() + stream.position, buffer, size);
    stream.position = end;
    return size;
}

ZPOS64_T ZCALLBACK tellStream(voidpf, voidpf handle) { return static_cast<ZPOS64_T>(streamOf(handle).position); }

long ZCALLBACK seekStream(voidpf, voidpf handle, ZPOS64_T offset, int origin)
{
    auto& stream = streamOf(handle);
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = stream.position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = stream.bytes->size();
        break;
    default:
        return -1;
    }
    // Offsets come from the archive's own fields: anything outside the bytes
    // is a broken or hostile archive, not a place to go.
    if (offset > static_cast<ZPOS64_T>(stream.bytes->size()))
        return -1;
    // The offset is at most the size by now, so the cast cannot turn negative and the sum cannot
    // overflow. With 100 bytes and position 80, a relative offset of 30 gives 110 and is refused;
    // from the end, only offset 0 passes.
    const qint64 target = base + static_cast<qint64>(offset);
    if (target > stream.bytes->size())
        return -1;
    stream.position = target;
    return 0;
}

int ZCALLBACK closeStream(voidpf, voidpf) { return 0; }

int ZCALLBACK streamError(voidpf, voidpf handle) { return streamOf(handle).failed ? 1 : 0; }

// The table keeps the stream's address, so the stream must not move or go away while the archive
// is open.
zlib_filefunc64_def memoryFunctions(MemoryStream& stream)
{
    zlib_filefunc64_def functions {};
    functions.zopen64_file = openStream;
    functions.zread_file = readStream;
    functions.zwrite_file = writeStream;
    functions.ztell64_file = tellStream;
    functions.zseek64_file = seekStream;
    functions.zclose_file = closeStream;
    functions.zerror_file = streamError;
    functions.opaque = &stream;
    return functions;
}

tm_zip zipDate(const QDateTime& modified)
{
    // A zeroed date is no valid DOS date; minizip takes the full year.
    const QDate date = modified.date();
    const QTime time = modified.time();
    tm_zip result {};
    // A DOS date stores the year as seven bits counted from 1980, so 2107 is the last it can hold;
    // 1975 becomes 1980.
    result.tm_year = static_cast<uInt>(std::clamp(date.year(), 1980, 2107));
    // QDate counts months from 1, minizip from 0: January goes in as 0.
    result.tm_mon = static_cast<uInt>(date.month() - 1);
    result.tm_mday = static_cast<uInt>(date.day());
    result.tm_hour = static_cast<uInt>(time.hour());
    result.tm_min = static_cast<uInt>(time.minute());
    result.tm_sec = static_cast<uInt>(time.second());
    return result;
}

// Closes the archive on the early error returns, where the result of zipClose no longer matters.
struct ZipCloser {
    void operator()(void* file) const { zipClose(file, nullptr); }
};

struct UnzipCloser {
    void operator()(void* file) const { unzClose(file); }
};

// The high byte, 3, marks Unix as the host system, which tells readers to look for a Unix mode in
// the external attributes; the low byte, 20, is format version 2.0.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;
// Bit 0 of the entry's general purpose flags.
constexpr uLong kEncryptedFlag = 1u;
constexpr qint64 kReadChunk = 64 * 1024;

// The entry's compressed bytes as stored, which the archive's own size
// bounds.
Platform::Result<QByteArray> rawEntryBytes(unzFile file)
{
    int method = 0;
    int level = 0;
    // The last argument asks for raw mode: minizip hands over the stored bytes without inflating
    // them. For an uncompressed entry these already are the content.
    if (unzOpenCurrentFile2(file, &method, &level, 1) != UNZ_OK)
        return zipError(ZipErrorCode::Corrupt, "entry could not be opened");
    QByteArray raw;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    for (;;) {
        // A negative count is an error, 0 is the end of the entry, and anything else is the number
        // of bytes placed in the chunk.
        const int count = unzReadCurrentFile(file, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (count < 0) {
            unzCloseCurrentFile(file);
            return zipError(ZipErrorCode::Corrupt, "entry could not be read (" + std::to_string(count) + ")");
        }
        if (count == 0)
            break;
        raw.append(chunk.constData(), count);
    }
    unzCloseCurrentFile(file);
    return raw;
}

// Inflates with zlib directly rather than through minizip, which stops at the
// size the header claims and checks nothing when the stream ends early: here
// the bytes that actually come out are counted against the cap and the claim
// as they come, and the stream must end exactly where the header says.
Platform::Result<QByteArray> inflated(const QByteArray& raw, std::uint64_t claimedSize, std::uint64_t maxBytes)
{
    z_stream stream {};
    // Negative window bits select a bare deflate stream without zlib's header and checksum, which
    // is how ZIP stores entries.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return zipError(ZipErrorCode::Corrupt, "inflater could not be started");
    // Declared after inflateInit2 succeeded, so every return below frees the inflater's state and
    // a failed start does not.
    struct Ender {
        z_stream* stream;
        ~Ender() { inflateEnd(stream); }
    } ender { &stream };

    // zlib's input pointer is not const by default, but inflate only reads through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    stream.avail_in = static_cast<uInt>(raw.size());
    QByteArray bytes;
    // The claim must already be within the cap; unpackSingleEntryZip checks this before it comes
    // here.
    bytes.reserve(static_cast<qsizetype>(claimedSize));
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            return zipError(ZipErrorCode::Corrupt, "entry could not be inflated (" + std::to_string(status) + ")");
        // The space used in the chunk: with 65536 bytes offered and 1536 left over, 64000 were
        // produced.
        const auto produced = static_cast<qsizetype>(chunk.size() - stream.avail_out);
        // Both limits are tested before the chunk is appended, the cap first. With a cap of 100
        // and a claim of 50, 80 bytes out are Corrupt while 120 are TooLarge.
        if (static_cast<std::uint64_t>(bytes.size() + produced) > maxBytes)
            return zipError(ZipErrorCode::TooLarge, "entry inflates past " + std::to_string(maxBytes) + " bytes");
        if (static_cast<std::uint64_t>(bytes.size() + produced) > claimedSize)
            return zipError(ZipErrorCode::Corrupt, "entry inflates past the size in its header");
        bytes.append(chunk.constData(), produced);
        // The input is used up, nothing came out and the stream has not ended, so it was cut off.
        // A call that can make no progress at all returns Z_BUF_ERROR, which the status test above
        // turns into Corrupt.
        if (status == Z_OK && produced == 0 && stream.avail_in == 0)
            return zipError(ZipErrorCode::Corrupt, "entry data ends before its stream does");
    }
    if (stream.avail_in != 0)
        return zipError(ZipErrorCode::Corrupt, "entry has data after its stream");
    return bytes;
}

// Stored and deflated entries take separate ways to their bytes but share the closing size and CRC
// checks, so neither method can skip them.
Platform::Result<QByteArray> entryBytes(unzFile file, const unz_file_info64& info, std::uint64_t maxBytes)
{
    auto raw = rawEntryBytes(file);
    TOLVAN_TRY(raw);
    QByteArray bytes;
    if (info.compression_method == Z_DEFLATED) {
        auto result = inflated(*raw, info.uncompressed_size, maxBytes);
        TOLVAN_TRY(result);
        bytes = std::move(*result);
    } else {
        bytes = std::move(*raw);
        if (static_cast<std::uint64_t>(bytes.size()) > maxBytes)
            return zipError(ZipErrorCode::TooLarge, "stored entry is over " + std::to_string(maxBytes) + " bytes");
    }
    // inflated refuses only too many bytes; a stream that ends properly but early, say 80 bytes
    // for a claim of 100, is caught here.
    if (static_cast<std::uint64_t>(bytes.size()) != info.uncompressed_size)
        return zipError(ZipErrorCode::Corrupt, "entry size does not match its header");
    // crc32 with a null buffer returns the starting value, so empty content is checked like any
    // other.
    const uLong crc = crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<z_size_t>(bytes.size()));
    if (crc != info.crc)
        return zipError(ZipErrorCode::Corrupt, "entry CRC-32 does not match its header");
    return bytes;
}

} // namespace

bool isUnsafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return true;
    // A trailing separator names a folder, not a file.
    if (name.back() == '/' || name.back() == '\\')
        return true;
    // "C:" and the like are absolute elsewhere.
    if (name.size() >= 2 && name[1] == ':')
        return true;
    // Compares each part between separators of either kind as a whole: "a/../b" and "a\.." are
    // refused, while "a..b" passes. For the last part, end is the size, so start moves past it and
    // the loop stops.
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

Platform::Result<QByteArray> packSingleEntryZip(const QByteArray& bytes, const std::string& entryName,
    const QDateTime& modified, std::uint64_t maxBytes)
{
    if (static_cast<std::uint64_t>(bytes.size()) > maxBytes)
        return zipError(ZipErrorCode::TooLarge, std::to_string(bytes.size()) + " bytes are over the cap of " + std::to_string(maxBytes));

    QByteArray archive;
    MemoryStream stream { &archive };
    auto functions = memoryFunctions(stream);
    // The stream passed as the path is not read as one, because openStream ignores its name
    // argument and works on the opaque pointer.
    std::unique_ptr<void, ZipCloser> file(zipOpen2_64(&stream, APPEND_STATUS_CREATE, nullptr, &functions));
    if (!file)
        return zipError(ZipErrorCode::PackingFailed, "archive could not be started");

    zip_fileinfo info {};
    info.tmz_date = zipDate(modified);
    // The upper 16 bits of the external attributes hold the Unix mode: a regular file that only
    // its owner may read and write.
    info.external_fa = static_cast<uLong>(S_IFREG | 0600) << 16;
    int status = zipOpenNewFileInZip4_64(file.get(), entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0, 0);
    if (status != ZIP_OK)
        return zipError(ZipErrorCode::PackingFailed, "entry could not be started (" + std::to_string(status) + ")");
    // Empty content skips the write, but the entry has been opened and is closed below, so the
    // archive still holds one entry of size 0.
    if (!bytes.isEmpty())
        status = zipWriteInFileInZip(file.get(), bytes.constData(), static_cast<unsigned>(bytes.size()));
    if (status == ZIP_OK)
        status = zipCloseFileInZip(file.get());
    if (status != ZIP_OK)
        return zipError(ZipErrorCode::PackingFailed, "entry could not be written (" + std::to_string(status) + ")");
    // The central directory is written only on closing, so the archive is incomplete until this
    // succeeds and the status has to be checked. release keeps the deleter from closing the handle
    // a second time.
    status = zipClose(file.release(), nullptr);
    if (status != ZIP_OK || stream.failed)
        return zipError(ZipErrorCode::PackingFailed, "archive could not be finished (" + std::to_string(status) + ")");
    return archive;
}

Platform::Result<QByteArray> unpackSingleEntryZip(const QByteArray& archive, std::uint64_t maxBytes)
{
    // MemoryStream needs a non-const array. This copy shares its data with the argument, and
    // reading does not detach it, so no archive bytes are duplicated.
    QByteArray readOnly = archive;
    MemoryStream stream { &readOnly };
    auto functions = memoryFunctions(stream);
    std::unique_ptr<void, UnzipCloser> file(unzOpen2_64(&stream, &functions));
    if (!file)
        return zipError(ZipErrorCode::NotAnArchive, "not a ZIP archive");

    unz_global_info64 global {};
    if (unzGetGlobalInfo64(file.get(), &global) != UNZ_OK)
        return zipError(ZipErrorCode::NotAnArchive, "archive directory could not be read");
    // An empty archive is refused here as well as one with several entries.
    if (global.number_entry != 1)
        return zipError(ZipErrorCode::EntryCount, "archive holds " + std::to_string(global.number_entry) + " entries, not one");
    if (unzGoToFirstFile(file.get()) != UNZ_OK)
        return zipError(ZipErrorCode::NotAnArchive, "archive entry could not be found");

    unz_file_info64 info {};
    char name[1024] = {};
    if (unzGetCurrentFileInfo64(file.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return zipError(ZipErrorCode::NotAnArchive, "archive entry could not be read");
    // A name of 1024 bytes or more does not fit the buffer with its terminator, so it is refused
    // rather than judged by its beginning. Building the string by length also puts any bytes after
    // an embedded null through the name check.
    if (info.size_filename >= sizeof name || isUnsafeEntryName(std::string(name, info.size_filename)))
        return zipError(ZipErrorCode::UnsafeEntryName, "archive entry has an unsafe name");
    if (info.flag & kEncryptedFlag)
        return zipError(ZipErrorCode::Encrypted, "archive entry is encrypted");
    // Method 0 is stored and Z_DEFLATED is deflate; entryBytes treats whatever is not deflated as
    // stored, so other methods have to stop here.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return zipError(ZipErrorCode::UnsupportedMethod,
            "archive entry uses compression method " + std::to_string(info.compression_method));
    // The header's claim is refused before any memory is reserved for it.
    if (info.uncompressed_size > maxBytes)
        return zipError(ZipErrorCode::TooLarge,
            "entry claims " + std::to_string(info.uncompressed_size) + " bytes, over the cap of " + std::to_string(maxBytes));

    return entryBytes(file.get(), info, maxBytes);
}

} // namespace TolvanCore::detail
