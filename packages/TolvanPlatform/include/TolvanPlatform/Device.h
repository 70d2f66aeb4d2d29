#pragma once

#include <QString>

#include <memory>

namespace TolvanPlatform {

// Facts about the machine the program runs on, read from the files the Linux
// system keeps about itself. Nothing is cached: every read goes to the files
// again, so a fact is as fresh as the system's answer. Each read is a handful
// of small bounded file reads and may run on any thread; the object holds only
// the directory it reads under, which never changes.
//
// Where a fact cannot be read, the answer is "Unknown"; reading never fails
// otherwise.
class Device {
public:
    // The operating system of this build. The raw values are part of stored
    // and sent data, so they never change; the text form is the case name.
    enum class Platform : int {
        macOS = 0,
        iOS = 1,
        Linux = 2,
    };

    // The kind of hardware. A Linux desktop or laptop is a computer of the
    // same kind as `mac` (the only non-mobile family), so records of this
    // machine keep a raw value every reader of those records already knows.
    enum class Family : int {
        iPhone = 0,
        iPad = 1,
        mac = 2,
    };

    // The text for a fact that cannot be read.
    static constexpr const char* kUnknown = "Unknown";

    // The process's one instance, reading the real system ("/").
    static const Device& shared();

    // A device reading its files under `rootDirectory` instead of "/", so tests
    // can lay out a machine in a temporary directory.
    explicit Device(QString rootDirectory = QStringLiteral("/"));

    Platform platform() const { return Platform::Linux; }
    Family family() const { return Family::mac; }

    // A stable identifier of this machine for this program: the HMAC-SHA256 of
    // the bundle identifier keyed with the machine id of /etc/machine-id, as
    // 64 lower-case hexadecimal digits. The raw machine id is never handed
    // out, since it is a system-wide secret that would let others correlate
    // this program's data with other programs'. "Unknown" when the file is
    // missing, unreadable or not a machine id (32 hexadecimal digits).
    // Follows the file: a change to it is seen at the next call (the value is
    // remembered only while the file, unchanged for some seconds, stays so).
    QString serialNumber() const;

    // The hardware's product name from the firmware tables
    // (/sys/class/dmi/id/product_name), such as "MacBookPro18,3" on Apple
    // hardware or "XPS 13 9370"; "Unknown" when unreadable or blank.
    QString modelIdentifier() const;

    // A marketing name for the hardware. Apple hardware reports its model code
    // as product name, so a code whose letters name a known Mac line gives
    // that line's name ("MacBookPro18,3" gives "MacBook Pro"). Otherwise the
    // firmware's product version when it holds a real name (some makers, such
    // as Lenovo, put the marketing name there: "ThinkPad X1 Carbon 5th"), else
    // the product name itself; "Unknown" when neither can be read.
    QString modelName() const;

    const QString& rootDirectory() const { return m_rootDirectory; }

private:
    struct SerialCache;

    QString path(const char* relativePath) const;
    QString readSerialNumber() const;

    QString m_rootDirectory;
    // Copies of a device share it; every copy reads the same files.
    std::shared_ptr<SerialCache> m_serialCache;
};

// The case names, as text.
QString toString(Device::Platform platform);
QString toString(Device::Family family);

} // namespace TolvanPlatform
