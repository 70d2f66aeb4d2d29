#pragma once

#include "StartedProgram.h"

#include <TolvanApp/Panel/ToolbarViewModel.h>
#include <TolvanApp/Panel/MainViewModel.h>
#include <TolvanApp/Panel/MainWindowController.h>
#include <TolvanApp/Tabs/TabBarViewModel.h>

#include <TolvanCore/Pinboard.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/UndoManager.h>

#include <MainLoop.h>

#include <QTemporaryDir>

#include <cstdlib>

namespace TolvanBench {

// A started program over a new store with `historyItems` text items in the
// history and a pinboard of `pinboardItems`, and its panel made; `body`
// runs inside.
template<typename Body>
inline void withPanel(int historyItems, int pinboardItems, Body&& body)
{
    QTemporaryDir folder;
    TolvanDI::DI::withMocks([&] {
        StartedProgram program(folder.path());
        if (!program.fill(historyItems))
            std::abort();
        Platform::ManagedObjectContext& view = program.view();
        auto controller = program.makePanel();
        auto& tabs = controller->mainViewModel().toolbarViewModel().tabBarViewModel();
        TolvanCore::Pinboard* pinboard = tabs.createPinboard(QStringLiteral("Large"), Qt::blue);
        if (Platform::UndoManager* undo = view.undoManager())
            undo->disableUndoRegistration();
        for (int i = 0; i < pinboardItems; ++i) {
            TolvanCore::TextSnippet* item = TolvanCore::TextSnippet::make(QStringLiteral("pinned card %1").arg(i), view);
            item->addToList(*pinboard);
            if (i % 1000 == 999 && !view.save())
                std::abort();
        }
        if (!view.save())
            std::abort();
        if (Platform::UndoManager* undo = view.undoManager()) {
            undo->enableUndoRegistration();
            undo->removeAllActions();
        }
        Platform::drainMainQueue();
        body(*controller, *pinboard);
    });
}

} // namespace TolvanBench
