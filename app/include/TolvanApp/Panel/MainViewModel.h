#pragma once

#include <TolvanApp/ItemCollectionViewModel.h>
#include <TolvanApp/Panel/ToolbarViewModel.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>
#include <Platform/Scheduler.h>

#include <functional>
#include <memory>

namespace Tolvan {

// Decides which item list the panel shows: the selected tab's list, or the
// results of the current search once they have arrived. The query is
// trimmed and debounced (120 ms on the scheduler); every new non-empty query
// makes a new search model, shown when its first results come. Only the
// newest query's model may reach the screen: a slower earlier search is
// dropped when a later one starts, so it can never replace the later one.
// Every selection of a list, the same one included, makes a new list model.
//
// Main thread only. Owns the toolbar model and through it the search and tab
// models; the item-list models are shared with the views that show them. A
// selected list that is neither the history nor a pinboard stops the
// process ("Unknown list type"): the tab model always holds one.
class MainViewModel final {
public:
    using ItemListModel = std::shared_ptr<ItemCollectionViewModel>;
    using ModelFactory = std::function<ItemListModel(TolvanCore::ItemCollectionContext)>;

    static constexpr Platform::Duration kSearchDebounce { 0.12 };

    struct Options {
        // The main scheduler when null.
        Platform::Scheduler* scheduler { nullptr };
        // Plain models of the context when empty.
        ModelFactory makeModel;
        // A new one over the store when null.
        std::unique_ptr<TabBarViewModel> tabBarViewModel;
        ToolbarViewModel::MenuFactory makeApplicationMenu;
    };

    MainViewModel();
    explicit MainViewModel(Options options);
    ~MainViewModel();
    MainViewModel(const MainViewModel&) = delete;
    MainViewModel& operator=(const MainViewModel&) = delete;

    ToolbarViewModel& toolbarViewModel() { return *m_toolbarViewModel; }

    // Never null once the constructor has returned.
    Platform::Published<ItemListModel> currentCollectionViewModel { nullptr };

private:
    ItemListModel makeListModel(TolvanCore::SnippetList* list) const;

    ModelFactory m_makeModel;
    std::unique_ptr<ToolbarViewModel> m_toolbarViewModel;
    Platform::AnyCancellable m_pipeline;
};

} // namespace Tolvan
