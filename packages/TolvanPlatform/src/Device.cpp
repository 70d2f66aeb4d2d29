#include <TolvanPlatform/Device.h>

#include <Platform/BuildInfo.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>

namespace TolvanPlatform {

namespace {

constexpr const char* kMachineIdPath = "etc/machine-id";
constexpr const char* kProductNamePath = "sys/class/dmi/id/product_name";
constexpr const char* kProductVersionPath = "sys/class/dmi/id/product_version";

// Firmware fields are a line of text; anything longer than this is not one.
constexpr qint64 kMaximumFieldSize = 4096;
constexpr int kMachineIdLength = 32;

// Lower-case letters-only model code → marketing name of the Mac lines.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kModelNames { {
    { "macbook", "MacBook" },
    { "macbookpro", "MacBook Pro" },
    { "macbookair", "MacBook Air" },
    { "imac", "iMac" },
    { "macpro", "Mac Pro" },
} };

// What firmware writers leave in a field they did not fill in.
constexpr std::array<std::string_view, 12> kPlaceholders {
    "not specified", "not applicable", "not available", "none", "n/a", "undefined",
    "to be filled by o.e.m.", "system version", "system product name", "default string",
    "type1productconfigid", "invalid",
};

// The field's text, trimmed; absent when the file cannot be read, is too large
// to be a field, or holds only white space.
std::optional<QString> readField(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaximumFieldSize + 1);
    if (bytes.size() > kMaximumFieldSize)
        return std::nullopt;
    QString text = QString::fromUtf8(bytes).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool isHexDigit(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f');
}

bool isMachineId(const QString& text)
{
    return text.size() == kMachineIdLength && std::all_of(text.begin(), text.end(), isHexDigit);
}

// The model code with everything that is not a letter cut from both ends:
// "MacBookPro18,3" → "MacBookPro".
QString baseName(const QString& identifier)
{
    qsizetype first = 0;
    qsizetype last = identifier.size();
    while (first < last && !identifier.at(first).isLetter())
        ++first;
    while (last > first && !identifier.at(last - 1).isLetter())
        --last;
    return identifier.mid(first, last - first);
}

std::optional<QString> macModelName(const QString& identifier)
{
    const QByteArray key = baseName(identifier).toLower().toUtf8();
    const std::string_view keyView(key.constData(), static_cast<std::size_t>(key.size()));
    for (const auto& [code, name] : kModelNames) {
        if (code == keyView)
            return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    return std::nullopt;
}

bool isRealName(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar character) { return character.isLetter(); }))
        return false;
    const QByteArray lowered = text.toLower().toUtf8();
    const std::string_view loweredView(lowered.constData(), static_cast<std::size_t>(lowered.size()));
    return std::find(kPlaceholders.begin(), kPlaceholders.end(), loweredView) == kPlaceholders.end();
}

} // namespace

const Device& Device::shared()
{
    static const Device device;
    return device;
}

// The serial number with the machine id file's state when it was derived:
// each capture asks for it, and reading and keying it again cost more than
// the rest of finding the device.
struct Device::SerialCache {
    std::mutex mutex;
    bool filled { false };
    dev_t device {};
    ino_t inode {};
    off_t size {};
    timespec modified {};
    timespec changed {};
    QString serial;
};

Device::Device(QString rootDirectory)
    : m_rootDirectory(std::move(rootDirectory))
    , m_serialCache(std::make_shared<SerialCache>())
{
}

QString Device::path(const char* relativePath) const
{
    return QDir(m_rootDirectory).filePath(QString::fromLatin1(relativePath));
}

QString Device::serialNumber() const
{
    const QByteArray file = QFile::encodeName(path(kMachineIdPath));
    struct stat before {};
    if (::stat(file.constData(), &before) != 0)
        return readSerialNumber();
    const auto same = [](const timespec& left, const timespec& right) {
        return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
    };
    SerialCache& cache = *m_serialCache;
    std::lock_guard lock(cache.mutex);
    if (cache.filled && cache.device == before.st_dev && cache.inode == before.st_ino && cache.size == before.st_size
        && same(cache.modified, before.st_mtim) && same(cache.changed, before.st_ctim))
        return cache.serial;
    cache.serial = readSerialNumber();
    // A file changed within the clock's last ticks may change again with the
    // same times and size: only one that has kept still for a while is kept.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    cache.filled = now.tv_sec - before.st_mtim.tv_sec > 2 && now.tv_sec - before.st_ctim.tv_sec > 2;
    cache.device = before.st_dev;
    cache.inode = before.st_ino;
    cache.size = before.st_size;
    cache.modified = before.st_mtim;
    cache.changed = before.st_ctim;
    return cache.serial;
}

QString Device::readSerialNumber() const
{
    const auto machineId = readField(path(kMachineIdPath));
    if (!machineId)
        return QString::fromLatin1(kUnknown);
    const QString normalized = machineId->toLower();
    if (!isMachineId(normalized))
        return QString::fromLatin1(kUnknown);

    // Keyed with the machine id and fed our own identifier, as the system's
    // documentation asks of programs that need a per-machine identifier.
    const QByteArray message(::Platform::kBundleIdentifier.data(),
        static_cast<qsizetype>(::Platform::kBundleIdentifier.size()));
    const QByteArray code = QMessageAuthenticationCode::hash(message, normalized.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(code.toHex());
}

QString Device::modelIdentifier() const
{
    return readField(path(kProductNamePath)).value_or(QString::fromLatin1(kUnknown));
}

QString Device::modelName() const
{
    const auto productName = readField(path(kProductNamePath));
    if (productName) {
        if (auto name = macModelName(*productName))
            return *name;
    }
    if (auto version = readField(path(kProductVersionPath)); version && isRealName(*version))
        return *version;
    if (productName && isRealName(*productName))
        return *productName;
    return QString::fromLatin1(kUnknown);
}

QString toString(Device::Platform platform)
{
    switch (platform) {
    case Device::Platform::macOS:
        return QStringLiteral("macOS");
    case Device::Platform::iOS:
        return QStringLiteral("iOS");
    case Device::Platform::Linux:
        return QStringLiteral("Linux");
    }
    return QString::number(static_cast<int>(platform));
}

QString toString(Device::Family family)
{
    switch (family) {
    case Device::Family::iPhone:
        return QStringLiteral("iPhone");
    case Device::Family::iPad:
        return QStringLiteral("iPad");
    case Device::Family::mac:
        return QStringLiteral("mac");
    }
    return QString::number(static_cast<int>(family));
}

} // namespace TolvanPlatform
