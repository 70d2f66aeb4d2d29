#pragma once

#include <TolvanApp/Panel/MainMenu.h>
#include <TolvanApp/Panel/MainWindowController.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include <MainLoop.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace TolvanBench {

// A store with `historyItems` text items in the history and a pinboard of
// `pinboardItems`, the services the panel resolves put in its place, and a
// built panel over it; `body` runs inside.
template<typename Body>
inline void withPanel(int historyItems, int pinboardItems, Body&& body)
{
    using namespace TolvanCore;
    using Tolvan::MainWindowController;
    QTemporaryDir folder;
    auto stack = std::make_shared<PersistentStack>(makeTolvanModel(),
        std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
    auto undoManager = std::make_shared<Platform::UndoManager>();
    auto search = std::make_shared<SearchService>();
    TolvanDI::DI::withMocks([&] {
        using TolvanDI::DI;
        DI::mock(TolvanCore::undoManager, [undoManager] { return undoManager; });
        DI::mock(TolvanCore::searchService, [search] { return search; });
        DI::mock(TolvanCore::persistentStack, [stack] { return stack; });
        Platform::ManagedObjectContext& view = stack->container().viewContext();
        DI::mock(TolvanCore::managedObjectContext, [stack, &view] {
            return std::shared_ptr<Platform::ManagedObjectContext>(stack, &view);
        });
        auto history = fetchOrCreatePasteboardHistory(view);
        if (!history)
            std::abort();
        PasteboardHistory* historyList = *history;
        DI::mock(TolvanCore::pasteboardHistory,
            [historyList] { return std::shared_ptr<PasteboardHistory>(std::shared_ptr<void>(), historyList); });
        // Filling the store is no user's change to undo.
        if (Platform::UndoManager* undo = view.undoManager())
            undo->disableUndoRegistration();
        for (int i = 0; i < historyItems; ++i) {
            TextSnippet* item = TextSnippet::make(QStringLiteral("history card %1").arg(i), view);
            item->addToList(*historyList);
            if (i % 1000 == 999 && !view.save())
                std::abort();
        }
        if (!view.save())
            std::abort();

        // The tray's application menu needs the whole application; a plain
        // one serves here.
        Tolvan::setMainMenuApplicationMenuFactory([] { return std::make_unique<QMenu>(); });
        MainWindowController::Options options;
        options.model.makeApplicationMenu = [] { return std::make_unique<QMenu>(); };
        options.defaults = std::make_shared<Platform::UserDefaultsImpl>();
        options.undoManager = undoManager;
        options.hasCompositor = [] { return false; };
        options.screen = [] { return QGuiApplication::primaryScreen(); };
        options.activate = [](QWidget& window) { window.show(); };
        options.deactivate = [] { };
        MainWindowController controller(std::move(options));
        auto& tabs = controller.mainViewModel().toolbarViewModel().tabBarViewModel();
        Pinboard* pinboard = tabs.createPinboard(QStringLiteral("Large"), Qt::blue);
        for (int i = 0; i < pinboardItems; ++i) {
            TextSnippet* item = TextSnippet::make(QStringLiteral("pinned card %1").arg(i), view);
            item->addToList(*pinboard);
            if (i % 1000 == 999 && !view.save())
                std::abort();
        }
        if (!view.save())
            std::abort();
        Platform::drainMainQueue();
        body(controller, *pinboard);
    });
}

} // namespace TolvanBench
