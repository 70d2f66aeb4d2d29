#pragma once

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/MigrationManager.h>
#include <Platform/Result.h>

#include <cstdint>

namespace TolvanCore {

// Why an image item could not be carried over; the whole migration fails
// with it and the old store stays as it was.
enum class ImageSnippetMigrationError {
    generalFailure = 1, // the platform made no destination object
    resizePreview, // resizing the preview gave no image
    pngCompression, // encoding the resized preview as PNG gave no data
};
constexpr Platform::ErrorDomain errorDomainOf(ImageSnippetMigrationError)
{
    return Platform::ErrorDomain::ImageSnippetMigration;
}

// The error the policy reports: "ImageSnippetMigrationError.<case>", with
// the case's position (from 1) as its code in ErrorDomain::ImageSnippetMigration.
Platform::Error imageSnippetMigrationError(ImageSnippetMigrationError error);

// ImageSnippet, version 3 to 4: a preview of kLargePreviewBytes or more is
// redrawn to fit the preview size and stored as PNG; smaller ones are kept as
// they are. A large preview that is not a readable image is cleared with a
// warning: one unreadable picture must not keep the whole store from
// opening. Its logger is made on the migration's queue, on first use.
class V4ImageSnippetMigrationPolicy final : public Platform::MigrationPolicy {
public:
    static constexpr std::int64_t kLargePreviewBytes = 1'000'000;

    // Platform::MigrationPolicy
    Platform::Status createDestinationInstances(Platform::ManagedObject& source, const Platform::EntityMapping& mapping,
        Platform::MigrationManager& manager) override;

private:
    TolvanLogging::InjectedLogger m_logger { "V4ImageSnippetMigrationPolicy" };
};

} // namespace TolvanCore
