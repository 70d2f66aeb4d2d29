#include "Migration/V4ImageSnippetMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

#include <TolvanCore/ImageProcessing.h>
#include <TolvanCore/ImageSnippet.h>

#include <Platform/ImageCodec.h>
#include <Platform/ManagedObject.h>

namespace TolvanCore {

Platform::Error imageSnippetMigrationError(ImageSnippetMigrationError error)
{
    switch (error) {
    case ImageSnippetMigrationError::generalFailure:
        return { error, "ImageSnippetMigrationError.generalFailure" };
    case ImageSnippetMigrationError::resizePreview:
        return { error, "ImageSnippetMigrationError.resizePreview" };
    case ImageSnippetMigrationError::pngCompression:
        return { error, "ImageSnippetMigrationError.pngCompression" };
    }
    return { ImageSnippetMigrationError::generalFailure, "ImageSnippetMigrationError.generalFailure" };
}

Platform::Status V4ImageSnippetMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    auto made = Migration::createDefaultDestination(*this, source, mapping, manager);
    TOLVAN_TRY(made);
    if (!*made)
        return imageSnippetMigrationError(ImageSnippetMigrationError::generalFailure);
    Platform::ManagedObject& destination = **made;
    const std::optional<QByteArray> preview = destination.bytesValue("preview");
    if (!preview || preview->size() < kLargePreviewBytes)
        return {};
    auto image = Platform::decodeImage(*preview);
    if (!image) {
        // Sizes only: the picture itself is the user's.
        m_logger->warning("Cleared an unreadable image preview of " + std::to_string(preview->size())
            + " bytes: " + image.error().message);
        destination.setValue("preview", Platform::Value());
        return {};
    }
    const std::optional<QImage> resized = resizedToFit(*image, ImageSnippet::kMaxPreviewSize);
    if (!resized)
        return imageSnippetMigrationError(ImageSnippetMigrationError::resizePreview);
    std::optional<QByteArray> png = pngData(*resized);
    if (!png)
        return imageSnippetMigrationError(ImageSnippetMigrationError::pngCompression);
    destination.setValue("preview", std::move(*png));
    return {};
}

} // namespace TolvanCore
