#include <TolvanApp/AppConfiguration.h>

#include <TolvanCore/CoreConfiguration.h>

#include <Platform/BuildInfo.h>

namespace Tolvan::AppConfiguration {

std::filesystem::path storeURL() { return TolvanCore::storeLocation(); }

QString bundleVersion()
{
    return QString::fromUtf8(Platform::kBundleVersion.data(), static_cast<qsizetype>(Platform::kBundleVersion.size()));
}

std::optional<QString> copyright()
{
    if (Platform::kCopyright.empty())
        return std::nullopt;
    return QString::fromUtf8(Platform::kCopyright.data(), static_cast<qsizetype>(Platform::kCopyright.size()));
}

} // namespace Tolvan::AppConfiguration
