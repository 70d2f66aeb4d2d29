/*
 * Builds zip archives in memory for tests by writing them with minizip to a temporary directory
 * and reading the file back. Ordinary entries are compressed and measured by minizip. Entries with
 * a claimed size are handed over already packed, so that the recorded size can differ from the
 * real one.
 */
#include "TestZipArchive.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace TolvanCore::testing {

// Negative window bits give a bare deflate stream without zlib header or trailer, the form zip
// entries hold. The buffer has the deflateBound size, so a single Z_FINISH call can end the
// stream.
QByteArray rawDeflate(const QByteArray& bytes)
{
    z_stream stream {};
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray buildZip(const std::vector<TestZipEntry>& entries)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("test.zip")));
    zipFile file = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    EXPECT_NE(file, nullptr);

    for (const auto& entry : entries) {
        zip_fileinfo info {};
        info.tmz_date.tm_year = 2024;
        // Months count from zero, so 4 is May.
        info.tmz_date.tm_mon = 4;
        info.tmz_date.tm_mday = 17;
        const int method = entry.deflate ? Z_DEFLATED : 0;
        // Taken over the unpacked bytes; the raw close records it, and the other path passes it
        // for encryption.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.constData()), static_cast<uInt>(entry.bytes.size()));
        // For example, 10 bytes claiming 1000 are recorded as 1000, with the checksum of the real
        // 10.
        if (entry.claimedSize) {
            EXPECT_EQ(zipOpenNewFileInZip2_64(file, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                          Z_DEFAULT_COMPRESSION, 1, 0),
                ZIP_OK);
            const QByteArray raw = entry.deflate ? rawDeflate(entry.bytes) : entry.bytes;
            EXPECT_EQ(zipWriteInFileInZip(file, raw.constData(), static_cast<unsigned>(raw.size())), ZIP_OK);
            EXPECT_EQ(zipCloseFileInZipRaw64(file, *entry.claimedSize, crc), ZIP_OK);
            continue;
        }
        EXPECT_EQ(zipOpenNewFileInZip3_64(file, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                      Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, entry.password, crc, 0),
            ZIP_OK);
        // An empty entry is still opened and closed, so it appears in the archive.
        if (!entry.bytes.isEmpty()) {
            EXPECT_EQ(zipWriteInFileInZip(file, entry.bytes.constData(), static_cast<unsigned>(entry.bytes.size())), ZIP_OK);
        }
        EXPECT_EQ(zipCloseFileInZip(file), ZIP_OK);
    }
    // Closing writes the central directory, so it must come before the file is read back.
    EXPECT_EQ(zipClose(file, nullptr), ZIP_OK);

    QFile written(QFile::decodeName(path));
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    return written.readAll();
}

} // namespace TolvanCore::testing
