#pragma once

#include <TolvanApp/SharingService.h>

#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace Platform {
class DispatchQueue;
class LinkMetadataProvider;
class UserDefaults;
class Workspace;
} // namespace Platform

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

// What the item list's previews and its Share entries use. A plain value of
// shared services; an empty member is filled by withDefaults.
struct ItemPreviewServices {
    // Fetches a link's title, icon and image while "link-previews" is on.
    std::shared_ptr<Platform::LinkMetadataProvider> linkMetadataProvider;
    // File icons for the file preview.
    std::shared_ptr<Platform::Workspace> workspace;
    // Reads files for the file preview, never on the main thread.
    std::shared_ptr<Platform::DispatchQueue> fileQueue;
    // The size of the screen the list is on, in points; the previews size
    // themselves from it.
    std::function<QSize()> screenSize;
    // Whether a compositor runs, asked as a preview's popover is made: it
    // decides whether the popover is translucent and opens animated.
    std::function<bool()> hasCompositor;
    // The services the Share submenu offers for an item, in order.
    std::function<std::vector<std::shared_ptr<SharingService>>(const TolvanCore::Snippet&)> sharingServices;

    // The process's own for every empty member: the real link fetcher, the
    // store's workspace, a serial file queue, the primary screen, the X
    // display's compositor, and the e-mail and save-to-file services.
    static ItemPreviewServices withDefaults(ItemPreviewServices services);
};

} // namespace Tolvan
