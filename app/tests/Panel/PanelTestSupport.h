#pragma once

#include "../ItemActionTestSupport.h"

#include <TolvanApp/Panel/MainMenu.h>
#include <TolvanApp/Panel/MainViewModel.h>
#include <TolvanApp/Panel/MainWindow.h>
#include <TolvanApp/Panel/MainWindowController.h>

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/Snippet.h>

#include <Platform/PassthroughSubject.h>
#include <Platform/UserDefaultsImpl.h>

#include <ManualAnimationTimebase.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWindow>

#include <map>
#include <memory>
#include <vector>

namespace Tolvan::PanelTesting {

// The main menu is built once per process, by whichever test first makes a
// panel: its application menu is this small one, not the tray's.
class MainMenuEnvironment final : public testing::Environment {
public:
    void SetUp() override
    {
        setMainMenuApplicationMenuFactory([] {
            auto menu = std::make_unique<QMenu>();
            menu->addAction(QStringLiteral("About Tolvan"));
            return menu;
        });
    }
};

inline testing::Environment* const kMainMenuEnvironment = testing::AddGlobalTestEnvironment(new MainMenuEnvironment);

// Search models whose first results come when the test says: each search
// model's items are an empty collection whose change sets the test sends
// through `answer`. List models are the real ones.
class ScriptedSearches {
public:
    MainViewModel::ModelFactory factory()
    {
        return [this](TolvanCore::ItemCollectionContext context) {
            auto model = std::make_shared<ItemCollectionViewModel>(context);
            if (context.kind() != TolvanCore::ItemCollectionContext::Kind::search)
                return model;
            QString term;
            Platform::AnyCancellable read = context.searchTerms()->sink([&](const QString& value) { term = value; });
            auto results = std::make_shared<Platform::PassthroughSubject<TolvanCore::CollectionChange>>();
            model->setItems(std::make_shared<TolvanCore::AnyObservableCollection<TolvanCore::Snippet*>>(
                [] { return std::int64_t(0); }, [](std::int64_t) -> TolvanCore::Snippet* { return nullptr; },
                [results] { return results->publisher(); }));
            m_results[term] = results;
            m_models[term] = model;
            terms.push_back(term);
            return model;
        };
    }

    // The first results of the search for `term` arrive.
    void answer(const QString& term)
    {
        ASSERT_TRUE(m_results.count(term)) << "no search for " << term.toStdString();
        m_results[term]->send(TolvanCore::CollectionChange::reload());
    }
    std::shared_ptr<ItemCollectionViewModel> model(const QString& term) const
    {
        auto found = m_models.find(term);
        return found == m_models.end() ? nullptr : found->second.lock();
    }

    // Every search made, in order.
    std::vector<QString> terms;

private:
    std::map<QString, std::shared_ptr<Platform::PassthroughSubject<TolvanCore::CollectionChange>>> m_results;
    std::map<QString, std::weak_ptr<ItemCollectionViewModel>> m_models;
};

// The item-action store fixture, plus what the panel needs: frames kept in
// defaults in memory, an undo manager of the test's, slides on a clock the
// test moves, the offscreen screen, and activation that only shows the
// window (noted in the log as "activate", "deactivate" and "give focus back
// if lost").
class PanelTest : public ItemActionTesting::ItemActionTest {
protected:
    MainWindowController::Options options()
    {
        MainWindowController::Options made;
        made.scheduler = &scheduler;
        made.defaults = panelDefaults;
        made.undoManager = undoManager;
        made.hasCompositor = [this] { return compositor; };
        made.screen = [] { return QGuiApplication::primaryScreen(); };
        // As the window activation does it: through the native window.
        made.activate = [this](QWidget& window) {
            log.push_back("activate");
            window.winId();
            window.windowHandle()->show();
            window.windowHandle()->raise();
            window.windowHandle()->requestActivate();
        };
        made.deactivate = [this] { log.push_back("deactivate"); };
        made.giveFocusBackIfLost = [this] { log.push_back("give focus back if lost"); };
        made.model.makeModel = searches.factory();
        made.model.makeApplicationMenu = [] { return std::make_unique<QMenu>(); };
        return made;
    }

    std::unique_ptr<MainWindowController> makeController() { return std::make_unique<MainWindowController>(options()); }

    static QRect screenGeometry() { return QGuiApplication::primaryScreen()->geometry(); }

    bool compositor { true };
    Platform::ManualAnimationTimebase timebase;
    std::shared_ptr<Platform::UserDefaults> panelDefaults = std::make_shared<Platform::UserDefaultsImpl>();
    std::shared_ptr<Platform::UndoManager> undoManager = std::make_shared<Platform::UndoManager>();
    ScriptedSearches searches;
};

// A panel shown and active (no compositor, so without slides) over the
// store, for the tests that type into it. `body` runs inside the store.
class ShownPanelTest : public PanelTest {
protected:
    template<typename Body>
    void withPanel(Body&& body)
    {
        compositor = false;
        withStore([&] {
            controller = makeController();
            controller->showWindow();
            ASSERT_TRUE(Platform::runMainLoopUntil([&] { return controller->window().isActiveWindow(); }));
            body();
            controller.reset();
        });
    }

    MainViewModel& model() { return controller->mainViewModel(); }
    QString query() { return model().toolbarViewModel().searchViewModel().searchQuery.value(); }
    void setQuery(const QString& text) { model().toolbarViewModel().searchViewModel().searchQuery = text; }
    MainViewModel::ItemListModel current() { return model().currentCollectionViewModel.value(); }
    TolvanCore::ItemCollectionContext::Kind currentKind() { return current()->context().kind(); }
    // Lets the query debounce run out.
    void settle() { scheduler.advance(MainViewModel::kSearchDebounce + Platform::Duration(0.001)); }

    std::unique_ptr<MainWindowController> controller;
};

} // namespace Tolvan::PanelTesting
