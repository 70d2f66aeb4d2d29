/*
 * Works out where the store's database file lives and gets its folder ready. Control runs from
 * storeLocation, which asks applicationSupportDirectory for the base data folder and passes it to
 * makeStoreLocation; that creates the private folder and returns the path built by storeFileIn.
 * The steps before storeLocation hand failures back as results, and storeLocation turns them into
 * a fatal error.
 */
#include <TolvanCore/CoreConfiguration.h>

#include <Platform/Fatal.h>
#include <Platform/ObjectStoreError.h>

#include <cstdlib>
#include <system_error>

namespace TolvanCore {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Tolvan";
constexpr const char* kStoreFileName = "Tolvan.db";
constexpr auto kPrivateFolder = fs::perms::owner_all;

Platform::Error ioError(const char* what, const std::error_code& error)
{
    return Platform::objectStoreError(Platform::ObjectStoreErrorCode::Io, std::string(what) + ": " + error.message());
}

// Makes every missing folder down to `folder` private, as the XDG rules ask
// for the data folders.
std::error_code makePrivateFolders(const fs::path& folder)
{
    std::error_code error;
    // An existing folder ends the recursion before its permissions are touched, so only folders
    // made here become private. With ~/.local present, ~/.local/share is made first, then the
    // store folder inside it.
    if (fs::is_directory(folder, error))
        return {};
    if (const fs::path parent = folder.parent_path(); !parent.empty() && parent != folder) {
        if (auto parentError = makePrivateFolders(parent))
            return parentError;
    }
    // create_directory also returns false, without an error, when the folder already exists, for
    // example because another process has just made it. Only false together with an error is a
    // failure.
    if (!fs::create_directory(folder, error) && error)
        return error;
    fs::permissions(folder, kPrivateFolder, fs::perm_options::replace, error);
    return error;
}

} // namespace

TolvanDI::SharedConfiguration<CoreConfiguration>& coreConfiguration()
{
    // Built on the first call, so other static objects can use it whatever the initialisation
    // order.
    static TolvanDI::SharedConfiguration<CoreConfiguration> configuration;
    return configuration;
}

fs::path storeFileIn(const fs::path& applicationSupport)
{
    return applicationSupport / kFolderName / kStoreFileName;
}

Platform::Result<fs::path> makeStoreLocation(const fs::path& applicationSupport)
{
    const fs::path folder = applicationSupport / kFolderName;
    if (auto error = makePrivateFolders(folder))
        return ioError("The store folder cannot be created", error);
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return ioError("The store folder is not a folder", error ? error : std::make_error_code(std::errc::not_a_directory));
    // Needed for a folder that existed before, whose mode makePrivateFolders left alone; replace
    // drops any group and other access.
    fs::permissions(folder, kPrivateFolder, fs::perm_options::replace, error);
    if (error)
        return ioError("The store folder cannot be made private", error);
    return storeFileIn(applicationSupport);
}

Platform::Result<fs::path> applicationSupportDirectory()
{
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && fs::path(dataHome).is_absolute())
        return fs::path(dataHome);
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
        return fs::path(home) / ".local" / "share";
    return Platform::objectStoreError(Platform::ObjectStoreErrorCode::Io,
        "Neither XDG_DATA_HOME nor HOME names an absolute folder");
}

fs::path storeLocation()
{
    auto location = applicationSupportDirectory();
    if (location)
        location = makeStoreLocation(*location);
    if (!location)
        Platform::fatalError("Error creating store URL: " + location.error().message);
    return std::move(location).value();
}

} // namespace TolvanCore
