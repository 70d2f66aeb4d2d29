#include <TolvanApp/ItemList/ItemPreviewServices.h>

#include <TolvanApp/ItemList/ItemSharingServices.h>

#include <TolvanCore/DIRegistrations.h>

#include <TolvanDI/DI.h>

#include <Platform/Compositor.h>
#include <Platform/DispatchQueue.h>
#include <Platform/LinkMetadataProviderImpl.h>

#include <QGuiApplication>
#include <QScreen>

namespace Tolvan {

namespace {

// One fetcher and one file queue for every list of the process: previews
// come one at a time.
std::shared_ptr<Platform::LinkMetadataProvider> sharedLinkMetadataProvider()
{
    static const std::shared_ptr<Platform::LinkMetadataProvider> provider
        = std::make_shared<Platform::LinkMetadataProviderImpl>();
    return provider;
}

std::shared_ptr<Platform::DispatchQueue> sharedFileQueue()
{
    static const std::shared_ptr<Platform::DispatchQueue> queue
        = Platform::makeSerialQueue("app.tolvan.Tolvan.item-preview-files", Platform::QueuePriority::UserInitiated);
    return queue;
}

} // namespace

ItemPreviewServices ItemPreviewServices::withDefaults(ItemPreviewServices services)
{
    if (!services.linkMetadataProvider)
        services.linkMetadataProvider = sharedLinkMetadataProvider();
    if (!services.workspace)
        services.workspace = TolvanDI::DI::resolve(TolvanCore::workspace);
    if (!services.fileQueue)
        services.fileQueue = sharedFileQueue();
    if (!services.screenSize) {
        services.screenSize = [] {
            const QScreen* screen = QGuiApplication::primaryScreen();
            return screen ? screen->geometry().size() : QSize(1440, 900);
        };
    }
    if (!services.hasCompositor)
        services.hasCompositor = [] { return Platform::hasCompositor(); };
    if (!services.sharingServices)
        services.sharingServices = defaultSharingServices;
    return services;
}

} // namespace Tolvan
