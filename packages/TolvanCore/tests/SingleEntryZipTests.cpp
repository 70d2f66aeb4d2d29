/*
 * Checks the packing and unpacking of zip archives that hold exactly one entry, with a size cap
 * passed to both. Tables of built archives drive the unpacker: rejected rows name the error code
 * they expect, accepted rows must give back their entry's bytes. A third table puts entry names
 * straight to the name check. The last tests pack bytes, unpack them again, read the archive's
 * header with minizip, and try to pack more than the cap allows.
 */
#include "Sync/SingleEntryZip.h"

#include "TestZipArchive.h"

#include <minizip/unzip.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace TolvanCore::detail {
namespace {

using TolvanCore::testing::buildZip;
using TolvanCore::testing::TestZipEntry;

// Small enough that every case runs fast; the real cap is exercised through
// CloudAsset.
constexpr std::uint64_t kCap = 64 * 1024;

// The seed is fixed, so each call gives the same bytes for the same size and a failing case can be
// repeated. Random bytes hardly shrink when deflated.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (auto& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Flips the lowest bit of the first byte of `inside`, so 'p' (0x70) becomes 'q' (0x71), and leaves
// all lengths alone. It can find `inside` only where the entry is stored, not deflated.
QByteArray withOneByteFlipped(QByteArray archive, const QByteArray& inside)
{
    const qsizetype at = archive.indexOf(inside);
    EXPECT_GE(at, 0);
    archive[at] = static_cast<char>(archive[at] ^ 0x01);
    return archive;
}

// The archive is a function, so it is built when its case runs and not while the table is set up.
struct RejectedCase {
    const char* name;
    std::function<QByteArray()> archive;
    ZipErrorCode code;
};

// Makes gtest show the row's name in messages, where it would otherwise dump the struct's raw
// bytes.
void PrintTo(const RejectedCase& row, std::ostream* out) { *out << row.name; }

// After name and bytes an entry may give whether it is deflated, a password, and a size for the
// header to claim. The claim decides the code for the same 262144 zero bytes: claiming 65536,
// which is the cap, ends as TooLarge, claiming 1000 as Corrupt.
const RejectedCase kRejectedCases[] = {
    { "not_a_zip", [] { return QByteArray("this is plain text, not an archive"); }, ZipErrorCode::NotAnArchive },
    { "empty_bytes", [] { return QByteArray(); }, ZipErrorCode::NotAnArchive },
    { "truncated",
        [] {
            // A zip without an archive comment closes with a 22-byte end record, which readers
            // look for first. Cutting 30 bytes removes all of it, so the rest no longer counts as
            // an archive.
            const QByteArray good = buildZip({ { "entry", randomBytes(4000) } });
            return good.left(good.size() - 30);
        },
        ZipErrorCode::NotAnArchive },
    // minizip itself refuses to open an archive without entries.
    { "no_entries", [] { return buildZip({}); }, ZipErrorCode::NotAnArchive },
    { "two_entries", [] { return buildZip({ { "one", "1" }, { "two", "2" } }); }, ZipErrorCode::EntryCount },
    { "dot_dot_name", [] { return buildZip({ { "../evil", "x" } }); }, ZipErrorCode::UnsafeEntryName },
    { "nested_dot_dot_name", [] { return buildZip({ { "a/../../evil", "x" } }); }, ZipErrorCode::UnsafeEntryName },
    { "backslash_dot_dot_name", [] { return buildZip({ { "..\\evil", "x" } }); }, ZipErrorCode::UnsafeEntryName },
    { "absolute_name", [] { return buildZip({ { "/etc/evil", "x" } }); }, ZipErrorCode::UnsafeEntryName },
    { "folder_entry", [] { return buildZip({ { "folder/", "" } }); }, ZipErrorCode::UnsafeEntryName },
    { "encrypted", [] { return buildZip({ { "secret", "hidden bytes", true, "password" } }); }, ZipErrorCode::Encrypted },
    { "header_claims_over_the_cap",
        [] { return buildZip({ { "entry", "small", true, nullptr, kCap + 1 } }); }, ZipErrorCode::TooLarge },
    { "bomb_with_honest_header", [] { return buildZip({ { "entry", QByteArray(kCap + 1, '\0') } }); },
        ZipErrorCode::TooLarge },
    // The header claims the cap; only counting what inflates catches it.
    { "bomb_claiming_the_cap",
        [] { return buildZip({ { "entry", QByteArray(4 * kCap, '\0'), true, nullptr, kCap } }); },
        ZipErrorCode::TooLarge },
    { "bomb_claiming_little",
        [] { return buildZip({ { "entry", QByteArray(4 * kCap, '\0'), true, nullptr, 1000 } }); },
        ZipErrorCode::Corrupt },
    { "stream_shorter_than_claimed",
        [] { return buildZip({ { "entry", randomBytes(100), true, nullptr, 5000 } }); }, ZipErrorCode::Corrupt },
    { "stored_shorter_than_claimed",
        [] { return buildZip({ { "entry", randomBytes(100), false, nullptr, 5000 } }); }, ZipErrorCode::Corrupt },
    { "crc_mismatch",
        [] {
            // Stored, so the payload appears in the archive as it is and can be found. The flip
            // changes the data but not the checksum recorded for it.
            const QByteArray payload("payload that is stored, not deflated");
            return withOneByteFlipped(buildZip({ { "entry", payload, false } }), payload);
        },
        ZipErrorCode::Corrupt },
};

class RejectedArchiveTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedArchiveTest, GivesNoBytes)
{
    const auto result = unpackSingleEntryZip(GetParam().archive(), kCap);

    ASSERT_TRUE(result.isError());
    EXPECT_TRUE(hasCode(result.error(), GetParam().code)) << result.error().description();
}

INSTANTIATE_TEST_SUITE_P(Cases, RejectedArchiveTest, ::testing::ValuesIn(kRejectedCases),
    [](const auto& row) { return std::string(row.param.name); });

// The entry is both the input and the expected answer. The row with 65536 bytes sits exactly on
// the cap and has to pass; one byte more is a rejected row above.
struct AcceptedCase {
    const char* name;
    TestZipEntry entry;
};

void PrintTo(const AcceptedCase& row, std::ostream* out) { *out << row.name; }

// The name is never used, so any safe name will do, and both methods are read.
const AcceptedCase kAcceptedCases[] = {
    { "deflated", { "entry", randomBytes(3000) } },
    { "stored", { "entry", randomBytes(3000), false } },
    { "empty_entry", { "entry", QByteArray() } },
    { "exactly_the_cap", { "entry", QByteArray(kCap, 'z') } },
    { "nested_safe_name", { "a/b/c.bin", "abc" } },
    { "dots_inside_name", { "a..b...", "abc" } },
};

class AcceptedArchiveTest : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedArchiveTest, GivesTheEntryBytes)
{
    const auto result = unpackSingleEntryZip(buildZip({ GetParam().entry }), kCap);

    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_EQ(*result, GetParam().entry.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedArchiveTest, ::testing::ValuesIn(kAcceptedCases),
    [](const auto& row) { return std::string(row.param.name); });

struct NameCase {
    const char* name;
    std::string entryName;
    bool isUnsafe;
};

void PrintTo(const NameCase& row, std::ostream* out) { *out << row.name; }

// A name is judged part by part, with slash and backslash both as separators. "a/../b" has a part
// that is exactly ".." and is unsafe; "a..b", "..a" and "..." only contain dots and are fine.
// Empty names, a leading separator, a drive letter and a closing slash are unsafe too.
const NameCase kNameCases[] = {
    { "empty", "", true },
    { "dot_dot", "..", true },
    { "leading_dot_dot", "../a", true },
    { "trailing_dot_dot", "a/..", true },
    { "inner_dot_dot", "a/../b", true },
    { "backslash_dot_dot", "a\\..\\b", true },
    { "absolute", "/a", true },
    { "backslash_absolute", "\\a", true },
    { "drive_letter", "C:a", true },
    { "folder", "a/", true },
    { "plain", "0A1B2C3D-UUID", false },
    { "three_dots", "...", false },
    { "dots_in_name", "a..b", false },
    { "leading_dots_in_name", "..a", false },
    { "nested", "a/b", false },
};

class EntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, IsJudged) { EXPECT_EQ(isUnsafeEntryName(GetParam().entryName), GetParam().isUnsafe); }

INSTANTIATE_TEST_SUITE_P(Cases, EntryNameTest, ::testing::ValuesIn(kNameCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SingleEntryZipTest, PackedArchiveRoundTripsAndCarriesItsNameAndDate)
{
    // The random half checks that bytes survive exactly; the run of 'a' shrinks to almost nothing,
    // which guarantees the smaller compressed size expected below. Together they are 20000 bytes,
    // well under the cap.
    const QByteArray bytes = randomBytes(10000) + QByteArray(10000, 'a');
    // The seconds are even on purpose. A zip's DOS time stores them halved, so 36 is kept as 18
    // and reads back as 36, while 37 would not survive.
    const QDateTime modified(QDate(2024, 3, 9), QTime(14, 25, 36));

    const auto archive = packSingleEntryZip(bytes, "ENTRY-NAME", modified, kCap);
    ASSERT_TRUE(archive.hasValue()) << archive.error().message;
    const auto unpacked = unpackSingleEntryZip(*archive, kCap);
    ASSERT_TRUE(unpacked.hasValue()) << unpacked.error().message;
    EXPECT_EQ(*unpacked, bytes);

    // Read back with minizip's own reader, as another unpacker would see it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("packed.zip"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*archive);
    // Closing flushes the bytes to disk; minizip opens the file by its path and would otherwise
    // miss what is still buffered.
    file.close();
    unzFile reader = unzOpen64(QFile::encodeName(path).constData());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(unzGoToFirstFile(reader), UNZ_OK);
    unz_file_info64 info {};
    char name[64] = {};
    ASSERT_EQ(unzGetCurrentFileInfo64(reader, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
    // The details are already copied into info and name, so the checks below don't need the
    // reader.
    unzClose(reader);

    EXPECT_STREQ(name, "ENTRY-NAME");
    EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED));
    EXPECT_LT(info.compressed_size, info.uncompressed_size);
    // Bit 0 of a zip entry's flags marks it as encrypted.
    EXPECT_EQ(info.flag & 1u, 0u);
    EXPECT_EQ(info.tmu_date.tm_year, 2024u);
    // Months count from 0 here, so March is 2, while the year is given in full.
    EXPECT_EQ(info.tmu_date.tm_mon, 2u);
    EXPECT_EQ(info.tmu_date.tm_mday, 9u);
    EXPECT_EQ(info.tmu_date.tm_hour, 14u);
    EXPECT_EQ(info.tmu_date.tm_min, 25u);
    // DOS times keep even seconds.
    EXPECT_EQ(info.tmu_date.tm_sec, 36u);
}

TEST(SingleEntryZipTest, PackingRefusesBytesOverTheCap)
{
    // 65537 equal bytes would deflate to far less than the cap, so the refusal shows that the cap
    // applies to the bytes before packing.
    const auto archive = packSingleEntryZip(QByteArray(kCap + 1, 'x'), "entry", QDateTime::currentDateTime(), kCap);

    ASSERT_TRUE(archive.isError());
    EXPECT_TRUE(hasCode(archive.error(), ZipErrorCode::TooLarge));
}

} // namespace
} // namespace TolvanCore::detail
