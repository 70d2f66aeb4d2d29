#pragma once

#include <TolvanApp/Settings/SidebarViewModel.h>

#include <QWidget>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QListWidget;

namespace Tolvan {

// The settings window's left column, 200 wide and as high as the window:
// one row per pane (symbol, title, and the red badge while the pane asks for
// attention) and, under the list, the help entry, drawn at 40 % while the
// window is not active.
//
// Main thread only. Owned by the window's content; follows its model
// through subscriptions that end with it.
class SidebarView final : public QWidget {
public:
    static constexpr int kWidth = 200;

    explicit SidebarView(SidebarViewModel& viewModel, QWidget* parent = nullptr);
    ~SidebarView() override;

    QListWidget* list() const { return m_list; }
    QAbstractButton* helpButton() const { return m_help; }
    qreal helpOpacity() const;
    // Whether the row of the pane shows the badge.
    bool rowHasBadge(int row) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showItems(const std::vector<SidebarItem>& items);
    void showSelection(const std::optional<SidebarItem>& selected);
    void tintRows();
    void refreshHelpOpacity();

    SidebarViewModel& m_viewModel;
    QListWidget* m_list;
    QAbstractButton* m_help;
    QGraphicsOpacityEffect* m_helpOpacity;
    std::vector<Platform::AnyCancellable> m_subscriptions;
};

} // namespace Tolvan
