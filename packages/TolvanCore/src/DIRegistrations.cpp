#include <TolvanCore/DIRegistrations.h>

#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/Fatal.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

namespace TolvanCore {

using TolvanDI::DI;

std::shared_ptr<Platform::UndoManager> undoManager(const DI&)
{
    return DI::mainThreadSingleton([] { return std::make_shared<Platform::UndoManager>(); });
}

std::shared_ptr<PersistentStack> persistentStack(const DI&)
{
    return DI::mainThreadSingleton([] { return std::make_shared<PersistentStack>(makeTolvanModel()); });
}

std::shared_ptr<Platform::ManagedObjectContext> managedObjectContext(const DI&)
{
    // Shares the stack's ownership, so the context lives as long as anyone holds it.
    std::shared_ptr<PersistentStack> stack = DI::resolve(persistentStack);
    Platform::ManagedObjectContext& viewContext = stack->container().viewContext();
    return { std::move(stack), &viewContext };
}

std::shared_ptr<SearchService> searchService(const DI&)
{
    return DI::singleton([] { return std::make_shared<SearchService>(); });
}

std::shared_ptr<PasteboardHistory> pasteboardHistory(const DI&)
{
    return DI::mainThreadSingleton([] {
        std::shared_ptr<PersistentStack> stack = DI::resolve(persistentStack);
        auto history = fetchOrCreatePasteboardHistory(stack->container().viewContext());
        // Without its history the store is unusable; making a second one would split it.
        if (!history)
            Platform::fatalError("TolvanCore setup error: " + history.error().message);
        return std::shared_ptr<PasteboardHistory>(std::move(stack), *history);
    });
}

} // namespace TolvanCore

#include <TolvanCore/ItemBuilderImpl.h>
#include <TolvanCore/ItemConfiguration.h>

namespace TolvanCore {

std::shared_ptr<ItemConfiguration> itemConfiguration(const TolvanDI::DI&)
{
    return TolvanDI::DI::singleton([] { return std::make_shared<ItemConfigurationImpl>(true); });
}

std::shared_ptr<ItemBuilder> itemBuilder(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton(
        []() -> std::shared_ptr<ItemBuilder> { return std::make_shared<ItemBuilderImpl>(); });
}

} // namespace TolvanCore

#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistoryManager.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/DataControlPasteboard.h>
#include <Platform/PasteboardImpl.h>
#include <Platform/WaylandConnection.h>
#include <Platform/WaylandSession.h>
#include <Platform/WorkspaceImpl.h>

#include <QByteArray>

namespace TolvanCore {

namespace {

// One resolver names the front application and the clipboard's owner, so
// the two always agree.
std::shared_ptr<Platform::ApplicationResolver> applicationResolver()
{
    return TolvanDI::DI::mainThreadSingleton([] { return std::make_shared<Platform::ApplicationResolver>(); });
}

// The back ends of the session, picked once at start by what it offers: in
// a Wayland session (WAYLAND_DISPLAY names a compositor) the clipboard
// through data-control when the compositor has it, else the X11 clipboard
// under XWayland (GNOME bridges it to X11 without a focus check); the front
// application from the compositor's toplevel list beside _NET_ACTIVE_WINDOW.
// The choice is logged once.
struct SessionBackends {
    std::shared_ptr<Platform::WaylandConnection> wayland;
    std::shared_ptr<Platform::Pasteboard> pasteboard;
};

std::shared_ptr<SessionBackends> sessionBackends()
{
    return TolvanDI::DI::mainThreadSingleton([] {
        auto backends = std::make_shared<SessionBackends>();
        std::string clipboard = "X11";
        std::string frontApplication = "_NET_ACTIVE_WINDOW";
        const Platform::WaylandSession& session = Platform::waylandSession();
        if (const std::shared_ptr<Platform::WaylandConnection>& connection = session.connection) {
            backends->wayland = connection;
            if (std::unique_ptr<Platform::DataControlPasteboard> dataControl = Platform::DataControlPasteboard::open(connection)) {
                backends->pasteboard = std::move(dataControl);
                clipboard = "Wayland data-control";
            } else {
                clipboard = "X11 under XWayland (the compositor offers no data-control)";
            }
            if (connection->global("zwlr_foreign_toplevel_manager_v1"))
                frontApplication = "Wayland foreign-toplevel, _NET_ACTIVE_WINDOW for XWayland windows";
            else
                frontApplication = "_NET_ACTIVE_WINDOW for XWayland windows only (the compositor lists no toplevels)";
        } else if (!session.failure.empty()) {
            clipboard = "X11 (no Wayland compositor answers at WAYLAND_DISPLAY: " + session.failure + ")";
        }
        if (!backends->pasteboard)
            backends->pasteboard = std::make_shared<Platform::PasteboardImpl>(Platform::PasteboardReadLimits {}, applicationResolver());
        const TolvanLogging::InjectedLogger logger { "SessionBackends" };
        logger->info("Clipboard: " + clipboard + "; front application: " + frontApplication);
        return backends;
    });
}

} // namespace

std::shared_ptr<Platform::Pasteboard> systemPasteboard(const TolvanDI::DI&)
{
    return sessionBackends()->pasteboard;
}

std::shared_ptr<Platform::Workspace> workspace(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([]() -> std::shared_ptr<Platform::Workspace> {
        return std::make_shared<Platform::WorkspaceImpl>(applicationResolver(), sessionBackends()->wayland);
    });
}

std::shared_ptr<ItemRepository> itemRepository(const TolvanDI::DI&) { return std::make_shared<ItemRepository>(); }

std::shared_ptr<PasteboardHistoryManager> pasteboardHistoryManager(const TolvanDI::DI&)
{
    return TolvanDI::DI::mainThreadSingleton([] {
        return std::make_shared<PasteboardHistoryManager>(coreConfiguration()[&CoreConfiguration::defaults],
            TolvanDI::DI::resolve(systemPasteboard), TolvanDI::DI::resolve(workspace));
    });
}

} // namespace TolvanCore
