#pragma once

#include <TolvanApp/Panel/SearchViewModel.h>
#include <TolvanApp/Tabs/TabBarViewModel.h>

#include <functional>
#include <memory>

#include <QMenu>

namespace Tolvan {

// The toolbar's share of the panel: the query, the tabs, and where the
// application menu comes from. Main thread only; owned by the main view
// model. `makeApplicationMenu` returns a new menu each time (the caller owns
// it), or null while the application has none.
class ToolbarViewModel final {
public:
    using MenuFactory = std::function<std::unique_ptr<QMenu>()>;

    ToolbarViewModel(std::unique_ptr<TabBarViewModel> tabBarViewModel, MenuFactory makeApplicationMenu)
        : m_tabBarViewModel(std::move(tabBarViewModel))
        , m_makeApplicationMenu(std::move(makeApplicationMenu))
    {
    }
    ToolbarViewModel(const ToolbarViewModel&) = delete;
    ToolbarViewModel& operator=(const ToolbarViewModel&) = delete;

    SearchViewModel& searchViewModel() { return m_searchViewModel; }
    TabBarViewModel& tabBarViewModel() { return *m_tabBarViewModel; }
    std::unique_ptr<QMenu> makeApplicationMenu() const
    {
        return m_makeApplicationMenu ? m_makeApplicationMenu() : nullptr;
    }

private:
    SearchViewModel m_searchViewModel;
    std::unique_ptr<TabBarViewModel> m_tabBarViewModel;
    MenuFactory m_makeApplicationMenu;
};

} // namespace Tolvan
