#include <TolvanApp/Settings/SidebarViewModel.h>

#include <TolvanPlatform/URL.h>

#include <Platform/MainThreadCheck.h>

#include <algorithm>

namespace Tolvan {

SidebarViewModel::SidebarViewModel(std::vector<SidebarItem> items, std::function<void(const QUrl&)> openURL)
    : m_openURL(std::move(openURL))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!items.empty())
        m_selectedItem.set(items.front());
    m_items.set(std::move(items));
    // Delivered on this thread as the list is set; ends with the model.
    m_reselection = m_items.publisher().sink([this](const std::vector<SidebarItem>& newItems) {
        const std::optional<SidebarItem> selected = m_selectedItem.value();
        if (!selected)
            return;
        const auto match = std::find_if(
            newItems.begin(), newItems.end(), [&](const SidebarItem& item) { return item.id == selected->id; });
        if (match != newItems.end() && *match != *selected)
            m_selectedItem.set(*match);
    });
}

void SidebarViewModel::setItems(std::vector<SidebarItem> items) { m_items.set(std::move(items)); }

void SidebarViewModel::setSelectedItem(std::optional<SidebarItem> item) { m_selectedItem.set(std::move(item)); }

void SidebarViewModel::openHelpCenter() { m_openURL(TolvanPlatform::URL::helpCenter()); }

} // namespace Tolvan
