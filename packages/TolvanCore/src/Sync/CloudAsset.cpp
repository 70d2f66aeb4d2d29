#include <TolvanCore/CloudAsset.h>

#include <TolvanCore/PrivateTemporaryDirectory.h>
#include <TolvanCore/Sync/SyncAssetFolder.h>
#include "Sync/SingleEntryZip.h"

#include <TolvanLogging/InjectedLogger.h>

#include <QDateTime>
#include <QFile>
#include <QUuid>

namespace TolvanCore {

namespace {

// Error codes of reading an asset file (Error::code within ErrorDomain::CloudAsset).
enum class CloudAssetErrorCode : int {
    Unreadable = 2301, // not a local file, not readable, or over kMaxArchiveBytes
};
constexpr Platform::ErrorDomain errorDomainOf(CloudAssetErrorCode) { return Platform::ErrorDomain::CloudAsset; }
constexpr CloudAssetErrorCode kReadError = CloudAssetErrorCode::Unreadable;

// A logger of its own per failure: assets are made and read on the sync's
// background threads, and an InjectedLogger must not be shared before its
// first use. Failures are rare, so the cost does not matter.
void logError(std::string_view prefix, const Platform::Error& error)
{
    TolvanLogging::InjectedLogger logger { "CloudAsset" };
    logger->error(std::string(prefix) + error.message);
}

Platform::Result<QByteArray> readArchive(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return Platform::Error { kReadError, "asset URL is not a local file" };
    QFile file(fileURL.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return Platform::Error { kReadError, "asset file could not be opened: " + file.errorString().toStdString() };
    if (file.size() > CloudAsset::kMaxArchiveBytes)
        return Platform::Error { kReadError, "asset file is over " + std::to_string(CloudAsset::kMaxArchiveBytes) + " bytes" };
    // The file may grow while it is read: one byte past the cap tells.
    QByteArray bytes = file.read(CloudAsset::kMaxArchiveBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Platform::Error { kReadError, "asset file could not be read: " + file.errorString().toStdString() };
    if (bytes.size() > CloudAsset::kMaxArchiveBytes)
        return Platform::Error { kReadError, "asset file is over " + std::to_string(CloudAsset::kMaxArchiveBytes) + " bytes" };
    return bytes;
}

} // namespace

CloudAsset::CloudAsset(QUrl fileURL)
    : m_fileURL(std::move(fileURL))
{
}

std::optional<CloudAsset> CloudAsset::create(const QByteArray& bytes)
{
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto archive = detail::packSingleEntryZip(bytes, name.toStdString(), QDateTime::currentDateTime(),
        static_cast<std::uint64_t>(kMaxDataBytes));
    if (!archive) {
        logError("Error creating asset: ", archive.error());
        return std::nullopt;
    }
    const QString fileName = name + QStringLiteral(".zip");
    Sync::SyncAssetFolder* runFolder = Sync::SyncAssetFolder::current();
    auto path = runFolder ? runFolder->writeNewFile(fileName, *archive)
                          : detail::PrivateTemporaryDirectory::writeNewFile(fileName, *archive);
    if (!path) {
        logError("Error creating asset: ", path.error());
        return std::nullopt;
    }
    return CloudAsset(QUrl::fromLocalFile(*path));
}

std::optional<QByteArray> CloudAsset::decompressedData() const
{
    auto archive = readArchive(m_fileURL);
    if (!archive) {
        logError("Error decompressing asset data: ", archive.error());
        return std::nullopt;
    }
    auto bytes = detail::unpackSingleEntryZip(*archive, static_cast<std::uint64_t>(kMaxDataBytes));
    if (!bytes) {
        logError("Error decompressing asset data: ", bytes.error());
        return std::nullopt;
    }
    return std::move(*bytes);
}

} // namespace TolvanCore
