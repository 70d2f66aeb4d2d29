#pragma once

#include <Platform/Cancellable.h>

#include <QWidget>

namespace Tolvan {

class TabBarViewModel;

// Stands where the pinboard tab strip goes until it is built: the names of
// the lists, the selected one marked; a click selects a list. Collapsed, it
// shows the selected list alone.
//
// Main thread only; an ordinary child widget over a model that outlives it.
class TabStripPlaceholder final : public QWidget {
    Q_OBJECT
public:
    explicit TabStripPlaceholder(TabBarViewModel& viewModel, QWidget* parent = nullptr);

    bool isCollapsed() const { return m_isCollapsed; }
    void setCollapsed(bool collapsed);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QList<QRect> tabRects() const;

    TabBarViewModel& m_viewModel;
    bool m_isCollapsed { false };
    Platform::AnyCancellable m_selection;
    Platform::AnyCancellable m_lists;
};

} // namespace Tolvan
