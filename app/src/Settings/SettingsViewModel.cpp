/*
 * Owns the settings panes and connects them to the sidebar in both directions. A selection in the
 * sidebar is reduced to a pane id, looked up among the panes and published as the selected pane.
 * When a pane announces a changed item, the sidebar gets the whole list anew. The panes must exist
 * before the sidebar model is made, and that model before anything subscribes.
 */
#include <TolvanApp/Settings/SettingsViewModel.h>

#include <TolvanApp/Settings/GeneralSettingsPane.h>
#include <TolvanApp/Settings/RulesSettingsPane.h>
#include <TolvanApp/Settings/ShortcutsSettingsPane.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/Publishers.h>

namespace Tolvan {

namespace {

// The order here is also the order of the sidebar's items, as currentItems() walks the panes from
// first to last.
std::vector<std::unique_ptr<SettingsPane>> makePanes(const SettingsEnvironment& environment)
{
    std::vector<std::unique_ptr<SettingsPane>> panes;
    panes.push_back(std::make_unique<GeneralSettingsPane>(environment));
    panes.push_back(std::make_unique<ShortcutsSettingsPane>(environment));
    panes.push_back(std::make_unique<RulesSettingsPane>(environment));
    return panes;
}

} // namespace

SettingsViewModel::SettingsViewModel(SettingsEnvironment environment)
    : SettingsViewModel(makePanes(environment), environment.openURL)
{
}

SettingsViewModel::SettingsViewModel(
    std::vector<std::unique_ptr<SettingsPane>> panes, std::function<void(const QUrl&)> openURL)
    : m_panes(std::move(panes))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_sidebarViewModel = std::make_unique<SidebarViewModel>(currentItems(), std::move(openURL));
    subscribe();
}

SettingsViewModel::~SettingsViewModel()
{
    // Done first so that a callback still under way gets null from its token and leaves the model
    // alone.
    m_guard.invalidate();
    m_cancellables.clear();
}

std::vector<SidebarItem> SettingsViewModel::currentItems() const
{
    std::vector<SidebarItem> items;
    for (const auto& pane : m_panes)
        items.push_back(pane->sidebarItem());
    return items;
}

void SettingsViewModel::subscribe()
{
    // An empty selection is filtered out, so the last pane stays selected. Comparing ids instead
    // of items means that a new title or badge on the selected item does not select its pane
    // again.
    m_cancellables.insert(m_sidebarViewModel->selectedItem()
                              .publisher()
                              .filter([](const std::optional<SidebarItem>& item) { return item.has_value(); })
                              .map([](const std::optional<SidebarItem>& item) { return item->id; })
                              .removeDuplicates()
                              .sink([token = m_guard.token()](const SettingsPaneID& id) {
                                  SettingsViewModel* self = token.get();
                                  if (self == nullptr)
                                      return;
                                  // Stays null when no pane has the id, so observers must expect
                                  // null. Otherwise it points into m_panes, which keeps ownership.
                                  SettingsPane* shown = nullptr;
                                  for (const auto& pane : self->m_panes) {
                                      if (pane->id() == id) {
                                          shown = pane.get();
                                          break;
                                      }
                                  }
                                  self->m_selectedPane.set(shown);
                              }));

    std::vector<Platform::Publisher<SidebarItem>> streams;
    for (const auto& pane : m_panes)
        streams.push_back(pane->sidebarItemPublisher());
    // The emitted item serves only as a signal: each pane is asked for its current item again,
    // which keeps the list complete and in order.
    m_cancellables.insert(Platform::mergeMany(std::move(streams)).sink([token = m_guard.token()](const SidebarItem&) {
        if (SettingsViewModel* self = token.get())
            self->m_sidebarViewModel->setItems(self->currentItems());
    }));
}

} // namespace Tolvan
