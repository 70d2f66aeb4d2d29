#pragma once

#include <TolvanUI/LayerBackedView.h>

#include <Platform/Cancellable.h>

#include <QRect>

#include <memory>

#include <QMenu>

namespace Tolvan {

class SearchBar;
class TabBar;
class ToolbarButton;
class ToolbarViewModel;

// The 60-point bar across the top of the panel: the search bar, the tab
// strip (centred where there is room), the create-pinboard button after the
// last tab (Ctrl+Shift+N) and the menu button at the trailing end. While a
// search is active the bar grows to a quarter of the width in the centre,
// the tabs collapse and the create button hides; a change of the selected
// list dismisses the search.
//
// Main thread only; an ordinary child widget. The model outlives it.
class Toolbar final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr int kMargin = 16;
    static constexpr int kSpacing = 8;
    static constexpr QPoint kMenuOffset { 0, 10 };

    explicit Toolbar(ToolbarViewModel& viewModel, QWidget* parent = nullptr);
    ~Toolbar() override;

    SearchBar& searchBar() const { return *m_searchBar; }
    TabBar& tabBar() const { return *m_tabBar; }
    ToolbarButton& createPinboardButton() const { return *m_createPinboardButton; }
    ToolbarButton& menuButton() const { return *m_menuButton; }
    bool isSearchActive() const;

    // The frames of the four parts for a state, in the toolbar's coordinates.
    struct Frames {
        QRect searchBar;
        QRect tabBar;
        QRect createPinboardButton;
        QRect menuButton;
    };
    Frames frames(bool searchActive) const;

    // Where the application menu opens below the menu button, in global
    // coordinates, and the area it must stay in: the screen up to the
    // button's right edge (nothing to its right).
    QPoint menuPosition() const;
    QRect menuConfinement(const QRect& screenGeometry) const;
    // The menu that is open now, or null.
    QMenu* openMenu() const { return m_openMenu.get(); }
    void closeMenu();

    QSize sizeHint() const override { return { 600, kHeight }; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setSearchActive(bool active, bool animated);
    void dismissSearch();
    void applyState(bool active, bool animated);
    void placeParts(bool animated);
    void showMenu();

    ToolbarViewModel& m_viewModel;
    SearchBar* m_searchBar;
    TabBar* m_tabBar;
    ToolbarButton* m_createPinboardButton;
    ToolbarButton* m_menuButton;
    std::unique_ptr<QMenu> m_openMenu;
    Platform::AnyCancellable m_selectionSubscription;
};

} // namespace Tolvan
