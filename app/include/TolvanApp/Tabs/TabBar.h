#pragma once

#include <TolvanUI/LayerBackedView.h>

#include <TolvanCore/CollectionChange.h>

#include <Platform/Cancellable.h>

#include <memory>
#include <optional>

class QKeyEvent;

namespace Platform {
class UserDefaults;
}
namespace TolvanCore {
class SnippetList;
}
namespace TolvanUI {
class ReorderableStackView;
}

namespace Tolvan {

class TabBarCell;
class TabBarScrollView;
class TabBarViewModel;

// The strip of tabs in the panel's toolbar: one tab per list (the history
// and every pinboard) in the lists' order, kept in step with their changes
// one change at a time. The user selects a list by clicking its tab or with
// the next and previous pinboard shortcuts (wrapping around), reorders tabs
// by dragging, renames in place, opens a tab's menu and drops items from the
// item list on a tab to move them into that list. Collapsed (while a search
// runs) it shows icons only, no selection and no menus.
//
// Every change goes through the view model; the strip never writes the store
// itself. Its own reorder's change set is skipped once, since the tabs are
// rebuilt in the new order right away.
//
// Main thread only; an ordinary child widget holding its view model. Its
// subscriptions and callbacks end with it. Item identifiers that match no
// stored item are skipped; a drop with none moves nothing.
class TabBar final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    // `defaults` holds the navigation shortcuts (the process's when null).
    explicit TabBar(std::shared_ptr<TabBarViewModel> viewModel,
        std::shared_ptr<Platform::UserDefaults> defaults = nullptr, QWidget* parent = nullptr);
    ~TabBar() override;

    TabBarViewModel& viewModel() const { return *m_viewModel; }
    TabBarScrollView& scrollView() const { return *m_scrollView; }
    TolvanUI::ReorderableStackView& stackView() const { return *m_stackView; }
    // The tab at `index`, or null.
    TabBarCell* tabAt(int index) const;
    int tabCount() const;

    bool isCollapsed() const { return m_isCollapsed; }
    void setCollapsed(bool collapsed);

    // The next and previous pinboard shortcuts of the settings: true when the
    // key is one of them (consumed even when there is nothing to move to).
    // Key presses anywhere in the strip's window come here first.
    bool performKeyEquivalent(const QKeyEvent& event);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpViews();
    void bindViewModel();
    void commitMoving(int from, int to);
    void observeShortcut(const QString& key, Platform::AnyCancellable& token);
    void rebuildAllTabs();
    void apply(const TolvanCore::CollectionChange& change);
    TabBarCell* insertTab(int index);
    void removeTab(TabBarCell* tab);
    void configureTab(int index);
    void applyCollapse(TabBarCell& tab);
    void select(TolvanCore::SnippetList* list);
    void scrollTabIntoView(TabBarCell& tab, std::function<void()> completion = {});
    void beginRenaming(TolvanCore::SnippetList* list);
    void performDrop(TolvanCore::SnippetList* list, const QStringList& identifiers);
    QString toolTipFor(TolvanCore::SnippetList& list) const;
    void layOutContent();

    std::shared_ptr<TabBarViewModel> m_viewModel;
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    TabBarScrollView* m_scrollView;
    TolvanUI::ReorderableStackView* m_stackView;
    bool m_isCollapsed { false };
    bool m_skipNextChangeset { false };
    Platform::AnyCancellable m_listChanges;
    Platform::AnyCancellable m_selection;
    Platform::AnyCancellable m_renameRequests;
    Platform::AnyCancellable m_previousListShortcutObserver;
    Platform::AnyCancellable m_nextListShortcutObserver;
};

} // namespace Tolvan
