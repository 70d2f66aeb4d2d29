#pragma once

#include <TolvanUI/LayerBackedView.h>

#include <Platform/Cancellable.h>

#include <functional>

namespace Tolvan {

class SearchField;
class SearchViewModel;
class ToolbarButton;

// The search at the toolbar's leading end: a magnifier button (Ctrl+F) while
// inactive, the search field while active. The query lives in the shared
// SearchViewModel: the field writes each edit there, and a query set from
// elsewhere is shown in the field, which takes the keyboard (activating the
// search when it is not active; never closing it). Only the toolbar changes `isActive`; the bar asks through
// onActivate and onDismiss, and hands the keyboard back through onResignKey.
// Deactivating always empties the field and the query.
//
// Main thread only; an ordinary child widget. The model outlives it (both
// belong to the panel).
class SearchBar final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    explicit SearchBar(SearchViewModel& viewModel, QWidget* parent = nullptr);
    ~SearchBar() override;

    bool isActive() const { return m_isActive; }
    void setActive(bool active) { m_isActive = active; }
    // Shows the state `isActive` names; run by the toolbar after setting it.
    void updateActiveState();

    std::function<void()> onActivate;
    std::function<void()> onDismiss;
    std::function<void()> onResignKey;

    ToolbarButton& searchButton() const { return *m_searchButton; }
    SearchField& searchField() const { return *m_searchField; }

    QSize sizeHint() const override;

    // The search button's action (also Ctrl+F).
    void toggle();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncQuery(const QString& query);

    SearchViewModel& m_viewModel;
    bool m_isActive { false };
    SearchField* m_searchField;
    ToolbarButton* m_searchButton;
    Platform::AnyCancellable m_querySubscription;
};

} // namespace Tolvan
