#include "Migration/V2ApplicationMigrationPolicy.h"

#include "Migration/MigrationPolicySupport.h"

#include <TolvanCore/ImageProcessing.h>

#include <Platform/ManagedObject.h>

#include <QImage>

namespace TolvanCore {

namespace {

QByteArray emptyIcon()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return pngData(image).value_or(QByteArray());
}

} // namespace

Platform::Status V2ApplicationMigrationPolicy::createDestinationInstances(Platform::ManagedObject& source,
    const Platform::EntityMapping& mapping, Platform::MigrationManager& manager)
{
    auto destination = Migration::requireDefaultDestination(*this, source, mapping, manager);
    TOLVAN_TRY(destination);
    const std::optional<QImage> icon = source.transformedValue<QImage>("icon");
    std::optional<QByteArray> png = icon ? pngData(*icon) : std::nullopt;
    (*destination)->setValue("icon", png ? std::move(*png) : emptyIcon());
    return {};
}

} // namespace TolvanCore
