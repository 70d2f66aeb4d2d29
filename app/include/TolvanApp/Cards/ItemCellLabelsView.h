#pragma once

#include <TolvanUI/StackView.h>

#include <QPointer>
#include <QWidget>

namespace Tolvan {

// The header's title and date, one below the other or side by side. It
// arranges the two itself rather than through constraints: switching the
// arrangement in the first frame of a size-class animation then changes no
// constraint of the window, only this view's size hint and its children's
// frames, where re-arranging a constraint stack in ten cards at once cost
// well over the frame's budget.
//
// Hidden views take no room. Where the view is narrower than its hint, the
// view with the lower horizontal compression resistance gives way (the
// title, whose text is then cut), and the other keeps its width.
//
// Main thread only; an ordinary child widget. The two views become its
// children and go with it.
class ItemCellLabelsView final : public QWidget {
    Q_OBJECT
public:
    struct Configuration {
        Qt::Orientation orientation { Qt::Vertical };
        TolvanUI::StackView::Alignment alignment { TolvanUI::StackView::Alignment::Leading };
        double spacing { 0 };
        bool operator==(const Configuration&) const = default;
    };

    ItemCellLabelsView(QWidget* first, QWidget* second, QWidget* parent = nullptr);

    const Configuration& configuration() const { return m_configuration; }
    // Re-arranges at once when it differs.
    void setConfiguration(const Configuration& configuration);
    Qt::Orientation orientation() const { return m_configuration.orientation; }
    TolvanUI::StackView::Alignment alignment() const { return m_configuration.alignment; }
    double spacing() const { return m_configuration.spacing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    std::vector<QWidget*> shownViews() const;

    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    Configuration m_configuration;
};

} // namespace Tolvan
