/*
 * Supplies the shared help item, the hash of a sidebar item, and a default publisher that emits
 * nothing, for panes whose item does not change.
 */
#include <TolvanApp/Settings/SettingsPane.h>

#include <TolvanLocalization/Localized.h>

#include <Platform/Publishers.h>

#include <QHash>

namespace Tolvan {

const SidebarItem& SidebarItem::help()
{
    // Built on the first call, so the title stays as it was localized then.
    static const SidebarItem item { SettingsPaneID::Help, QStringLiteral("questionmark.circle"),
        Localized::General::helpCenter(), false };
    return item;
}

std::size_t qHash(const SidebarItem& item, std::size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(item.id), item.iconSymbolName, item.title, item.hasBadge);
}

Platform::Publisher<SidebarItem> SettingsPane::sidebarItemPublisher() const { return Platform::Empty<SidebarItem>(); }

} // namespace Tolvan
