#pragma once

#include <TolvanCore/ListCollectionViewModel.h>

#include <QMenu>

#include <memory>

namespace TolvanCore {
class SnippetList;
}

namespace Tolvan {

class ColorPicker;
class TabBarViewModel;

// The context menu of one tab, built anew for every request so it shows the
// list as it is now: Rename for every list; for a pinboard Delete ("Delete..."
// once it holds items, which asks first) and the row of colours, where a
// pick recolours the pinboard and closes the menu; for the history, while it
// holds items, "Erase History..." (which asks first).
//
// Main thread only; owned by whoever shows it. Its actions keep the view
// model alive; a list deleted meanwhile is checked by the view model's
// actions before they touch it.
class TabBarCellMenu final : public QMenu {
    Q_OBJECT
public:
    using Present = TolvanCore::ListCollectionViewModel::Present;

    // `present` shows the confirmations (a modal alert when not given).
    TabBarCellMenu(TolvanCore::SnippetList& list, std::shared_ptr<TabBarViewModel> viewModel,
        Present present = {}, QWidget* parent = nullptr);

    // The colour row of a pinboard's menu; null for any other list.
    ColorPicker* colorPicker() const { return m_colorPicker; }

private:
    ColorPicker* m_colorPicker { nullptr };
};

} // namespace Tolvan
