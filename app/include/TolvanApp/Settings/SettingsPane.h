#pragma once

#include <Platform/Publisher.h>

#include <QHashFunctions>
#include <QString>

#include <cstddef>
#include <functional>

class QWidget;

namespace Tolvan {

// The entries of the settings window's sidebar. Never stored. `Help` is the
// help entry under the list; no pane has it.
enum class SettingsPaneID { General, Rules, Shortcuts, Help };

// One sidebar entry. Two items of one pane that differ only in the badge
// are different values, so a badge change reaches whoever compares them.
struct SidebarItem {
    SettingsPaneID id { SettingsPaneID::General };
    QString iconSymbolName;
    // Already localized; also the pane's title in the window's title band.
    QString title;
    // The red warning badge: the pane asks for attention.
    bool hasBadge { false };

    bool operator==(const SidebarItem&) const = default;

    // "Help Center" with "questionmark.circle"; made once.
    static const SidebarItem& help();
};

std::size_t qHash(const SidebarItem& item, std::size_t seed = 0) noexcept;

// A pane of the settings window. It owns its view model, so its state lives
// as long as the settings window's model that holds it; `makeView` builds a
// new view on every call (each time the pane is shown), whose own state
// starts afresh. Main thread only.
class SettingsPane {
public:
    virtual ~SettingsPane() = default;

    virtual SettingsPaneID id() const = 0;
    // Read afresh on every call; its id is the pane's.
    virtual SidebarItem sidebarItem() const = 0;
    // An emission only means the sidebar item may have changed. By default
    // nothing is ever emitted.
    virtual Platform::Publisher<SidebarItem> sidebarItemPublisher() const;
    // A new widget, owned by the caller.
    virtual QWidget* makeView() = 0;
};

} // namespace Tolvan

template<>
struct std::hash<Tolvan::SidebarItem> {
    std::size_t operator()(const Tolvan::SidebarItem& item) const noexcept { return Tolvan::qHash(item); }
};
