/*
 * Runs Device against a machine laid out in a temporary directory: a test writes the files it
 * needs, then reads them through a Device rooted there, and a file left unwritten plays one the
 * system lacks. Bad machine ids and firmware contents are tables of rows, each run as a test of
 * its own. Only the last test uses the shared instance on the real root, and it reads no system
 * file, so results do not depend on the machine running them.
 */
#include <TolvanPlatform/Device.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace TolvanPlatform {
namespace {

// Already in the form the key has after trimming and lower-casing; kMachineSerial holds for this
// id alone, so the two change together.
constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";
// HMAC-SHA256 of "app.tolvan.Tolvan" keyed with kMachineId, worked out
// independently. A change here would give every installed machine a new
// identity, so the derivation is pinned.
constexpr const char* kMachineSerial = "701d4e3e06362df88884071bcffd9d150b8c29e52748d3b98ac18bd3a1e71010";

// A machine laid out in a temporary directory.
class DeviceTest : public testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running, so no test works on a directory
    // that was never made.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    // The assertions return from this helper only; the calling test is marked failed but goes on.
    // Writing the same path twice replaces the contents, and the file is closed on return, so a
    // Device reading next sees all the bytes.
    void write(const QString& relativePath, const QByteArray& bytes)
    {
        const QString path = m_root.filePath(relativePath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    void writeMachineId(const QByteArray& bytes) { write("etc/machine-id", bytes); }
    void writeProductName(const QByteArray& bytes) { write("sys/class/dmi/id/product_name", bytes); }
    void writeProductVersion(const QByteArray& bytes) { write("sys/class/dmi/id/product_version", bytes); }

    // Each call gives a Device with an empty serial cache of its own. A test about repeated reads
    // has to keep one instance instead.
    Device device() const { return Device(m_root.path()); }

    QTemporaryDir m_root;
};

TEST_F(DeviceTest, SerialNumberIsTheAppSpecificHashOfTheMachineIdNeverTheIdItself)
{
    // The newline must not reach the key: readField() trims it, leaving the 32 digits that the
    // pinned serial was derived from.
    writeMachineId(QByteArray(kMachineId) + "\n");

    const QString serial = device().serialNumber();

    EXPECT_EQ(serial.toStdString(), kMachineSerial);
    EXPECT_FALSE(serial.contains(QLatin1String(kMachineId), Qt::CaseInsensitive));
    // The second instance shares no cache with the first, so it derives the serial anew.
    EXPECT_EQ(Device(m_root.path()).serialNumber(), serial) << "stable across instances";
}

TEST_F(DeviceTest, SerialNumberFollowsTheMachineIdOnEveryRead)
{
    writeMachineId(kMachineId);
    const Device reader = device();
    const QString first = reader.serialNumber();

    // Both ids are 32 bytes and the file is rewritten in place, so its size cannot tell them
    // apart. The first answer was not kept for reuse, because the file had changed less than three
    // seconds before: an age of 0 fails the "> 2" check, and the next call reads again.
    writeMachineId("fedcba9876543210fedcba9876543210");
    const QString second = reader.serialNumber();

    EXPECT_NE(first, second);
    // 32 hash bytes make 64 hexadecimal digits. This also rules out "Unknown", which would differ
    // from the first serial too.
    EXPECT_EQ(second.size(), 64);
}

TEST_F(DeviceTest, UpperCaseMachineIdIsTheSameMachine)
{
    writeMachineId(QByteArray(kMachineId).toUpper());
    EXPECT_EQ(device().serialNumber().toStdString(), kMachineSerial);
}

TEST_F(DeviceTest, MissingMachineIdIsUnknown)
{
    // With no file, stat() fails and serialNumber() goes straight to readSerialNumber(), past the
    // cache.
    EXPECT_EQ(device().serialNumber(), "Unknown");
}

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
struct BadMachineIdCase {
    const char* name;
    QByteArray contents;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const BadMachineIdCase& row, std::ostream* out) { *out << row.name; }

class BadMachineIdTest : public DeviceTest, public testing::WithParamInterface<BadMachineIdCase> {};

TEST_P(BadMachineIdTest, IsUnknown)
{
    writeMachineId(GetParam().contents);
    EXPECT_EQ(device().serialNumber(), "Unknown");
}

// The rows stop at different checks. Blank files and the huge one (65536 bytes against a limit of
// 4096) are refused by readField(); the rest fail isMachineId(), with 31 or 33 digits, a "g" among
// 32 characters, or two ids whose inner newline survives trimming and makes 65 characters.
const BadMachineIdCase kBadMachineIds[] = {
    { "empty", "" },
    { "blank_line", "\n" },
    // What the system writes before the first boot has finished.
    { "uninitialized", "uninitialized\n" },
    { "too_short", "0123456789abcdef0123456789abcde\n" },
    { "too_long", "0123456789abcdef0123456789abcdef0\n" },
    { "not_hexadecimal", "0123456789abcdef0123456789abcdeg\n" },
    { "two_ids", "0123456789abcdef0123456789abcdef\nfedcba9876543210fedcba9876543210\n" },
    { "huge_file", QByteArray(64 * 1024, 'a') },
};
INSTANTIATE_TEST_SUITE_P(Cases, BadMachineIdTest, testing::ValuesIn(kBadMachineIds),
    [](const auto& row) { return std::string(row.param.name); });

// An absent optional means the file is not written at all, which differs from a file that is there
// but blank. The last two fields are the expected answers.
struct ModelCase {
    const char* name;
    std::optional<QByteArray> productName;
    std::optional<QByteArray> productVersion;
    const char* identifier;
    const char* modelName;
};

void PrintTo(const ModelCase& row, std::ostream* out) { *out << row.name; }

class ModelTest : public DeviceTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(ModelTest, ReadsTheFirmwareTables)
{
    if (GetParam().productName)
        writeProductName(*GetParam().productName);
    if (GetParam().productVersion)
        writeProductVersion(*GetParam().productVersion);

    EXPECT_EQ(device().modelIdentifier().toStdString(), GetParam().identifier);
    EXPECT_EQ(device().modelName().toStdString(), GetParam().modelName);
}

// modelName() tries a Mac line, then the version, then the product name. "MacBookPro18,3" is cut
// to "macbookpro" and matches before the version "1.0" is read; "Mac14,2" gives "mac", which is
// not listed, and "1.0" has no letter, so the product name is used. modelIdentifier() does not
// check for placeholders, so the row with two of them still expects the raw text there.
const ModelCase kModels[] = {
    { "no_firmware_tables", std::nullopt, std::nullopt, "Unknown", "Unknown" },
    { "blank_product_name", "  \n", std::nullopt, "Unknown", "Unknown" },
    // Apple hardware reports its model code; the Mac lines have names.
    { "macbook_pro", "MacBookPro18,3\n", "1.0\n", "MacBookPro18,3", "MacBook Pro" },
    { "macbook_air", "MacBookAir10,1\n", "1.0\n", "MacBookAir10,1", "MacBook Air" },
    { "imac", "iMac21,1\n", std::nullopt, "iMac21,1", "iMac" },
    { "mac_pro", "MacPro7,1\n", std::nullopt, "MacPro7,1", "Mac Pro" },
    { "macbook", "MacBook10,1\n", std::nullopt, "MacBook10,1", "MacBook" },
    // Letters inside the code stay; a code of no Mac line names itself.
    { "unlisted_mac_code", "Mac14,2\n", "1.0\n", "Mac14,2", "Mac14,2" },
    { "inner_digits_are_no_mac_line", "MacBook2Pro1,1\n", std::nullopt, "MacBook2Pro1,1", "MacBook2Pro1,1" },
    // Lenovo puts the machine type in the name and the marketing name in the version.
    { "name_in_version", "20HRCTO1WW\n", "ThinkPad X1 Carbon 5th\n", "20HRCTO1WW", "ThinkPad X1 Carbon 5th" },
    { "version_empty", "XPS 13 9370\n", "\n", "XPS 13 9370", "XPS 13 9370" },
    { "version_missing", "XPS 13 9370\n", std::nullopt, "XPS 13 9370", "XPS 13 9370" },
    { "version_only_digits", "Z390 AORUS PRO\n", "1.0\n", "Z390 AORUS PRO", "Z390 AORUS PRO" },
    { "version_placeholder", "Z390 AORUS PRO\n", "Default string\n", "Z390 AORUS PRO", "Z390 AORUS PRO" },
    { "both_placeholders", "To be filled by O.E.M.\n", "To Be Filled By O.E.M.\n", "To be filled by O.E.M.",
        "Unknown" },
    { "version_without_name", std::nullopt, "ThinkPad T14\n", "Unknown", "ThinkPad T14" },
};
INSTANTIATE_TEST_SUITE_P(Cases, ModelTest, testing::ValuesIn(kModels),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DeviceTest, ModelFactsAreReadAgainOnEveryAccess)
{
    // One instance is kept across the write, so an answer remembered from the first read would
    // show up as a failure.
    const Device reader = device();
    EXPECT_EQ(reader.modelIdentifier(), "Unknown");

    writeProductName("MacBookAir10,1\n");

    EXPECT_EQ(reader.modelIdentifier(), "MacBookAir10,1");
    EXPECT_EQ(reader.modelName(), "MacBook Air");
}

TEST(DevicePlatformTest, LinuxBuildIsADesktopComputerWithStableRawValues)
{
    const Device& device = Device::shared();
    EXPECT_EQ(&device, &Device::shared());
    EXPECT_EQ(device.rootDirectory(), "/");

    EXPECT_EQ(device.platform(), Device::Platform::Linux);
    EXPECT_EQ(toString(device.platform()), "Linux");
    EXPECT_EQ(device.family(), Device::Family::mac);
    EXPECT_EQ(toString(device.family()), "mac");

    // Stored records and other machines read these numbers.
    EXPECT_EQ(static_cast<int>(Device::Platform::macOS), 0);
    EXPECT_EQ(static_cast<int>(Device::Platform::iOS), 1);
    EXPECT_EQ(static_cast<int>(Device::Platform::Linux), 2);
    EXPECT_EQ(static_cast<int>(Device::Family::iPhone), 0);
    EXPECT_EQ(static_cast<int>(Device::Family::iPad), 1);
    EXPECT_EQ(static_cast<int>(Device::Family::mac), 2);
    EXPECT_EQ(toString(Device::Platform::macOS), "macOS");
    EXPECT_EQ(toString(Device::Family::iPad), "iPad");
}

} // namespace
} // namespace TolvanPlatform
