#pragma once

#include <TolvanApp/Settings/SettingsPane.h>

#include <Platform/Cancellable.h>
#include <Platform/Published.h>

#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace Tolvan {

// The sidebar's entries and selection. The selection starts on the first
// entry and follows its entry when the list is replaced (a badge change
// makes a new item of the same id); an id missing from a new list keeps the
// old selection. Main thread only; owned by the settings window's model.
class SidebarViewModel final {
public:
    SidebarViewModel(std::vector<SidebarItem> items, std::function<void(const QUrl&)> openURL);

    const Platform::Published<std::vector<SidebarItem>>& items() const { return m_items; }
    const Platform::Published<std::optional<SidebarItem>>& selectedItem() const { return m_selectedItem; }

    void setItems(std::vector<SidebarItem> items);
    void setSelectedItem(std::optional<SidebarItem> item);
    // Opens the help center through the router; the selection stays.
    void openHelpCenter();

private:
    Platform::Published<std::vector<SidebarItem>> m_items;
    Platform::Published<std::optional<SidebarItem>> m_selectedItem;
    std::function<void(const QUrl&)> m_openURL;
    Platform::AnyCancellable m_reselection;
};

} // namespace Tolvan
