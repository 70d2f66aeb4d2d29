/*
 * Places up to two child widgets in a row or a column, following a configuration of orientation,
 * spacing and alignment. The size hint and the arrangement both start from the shown views and
 * their own hints, so with enough room the children get the sizes they ask for. A new
 * configuration, a child's layout request and a child shown or hidden each update the geometry and
 * arrange again, while a resize only arranges.
 */
#include <TolvanApp/Cards/ItemCellLabelsView.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace Tolvan {

using Alignment = TolvanUI::StackView::Alignment;

ItemCellLabelsView::ItemCellLabelsView(QWidget* first, QWidget* second, QWidget* parent)
    : QWidget(parent)
    , m_first(first)
    , m_second(second)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Both pointers are used without a test here, so neither may be null.
    for (QWidget* view : { first, second }) {
        view->setParent(this);
        // Shown, hidden or resized, a view changes the arrangement.
        view->installEventFilter(this);
    }
}

void ItemCellLabelsView::setConfiguration(const Configuration& configuration)
{
    if (configuration == m_configuration)
        return;
    m_configuration = configuration;
    updateGeometry();
    arrange();
}

// Keeps first before second, so a hidden view leaves no gap. isHidden() is about the view's own
// state: views count even before the window shows, which keeps early size hints right.
std::vector<QWidget*> ItemCellLabelsView::shownViews() const
{
    std::vector<QWidget*> views;
    for (QWidget* view : { m_first.data(), m_second.data() }) {
        if (view && !view->isHidden())
            views.push_back(view);
    }
    return views;
}

QSize ItemCellLabelsView::sizeHint() const
{
    const std::vector<QWidget*> views = shownViews();
    // The count becomes an int before 1 is taken away, as an unsigned 0 would wrap. Spacing 3.6
    // with two views gives 4, with one view 0.
    const int gaps = static_cast<int>(std::lround(m_configuration.spacing)) * std::max(0, int(views.size()) - 1);
    int along = gaps;
    int across = 0;
    for (QWidget* view : views) {
        // A widget without a hint reports -1 by -1, which would shrink the sum.
        const QSize hint = view->sizeHint().expandedTo(QSize(0, 0));
        if (m_configuration.orientation == Qt::Horizontal) {
            along += hint.width();
            across = std::max(across, hint.height());
        } else {
            along += hint.height();
            across = std::max(across, hint.width());
        }
    }
    // Hints of 40 × 16 and 60 × 20 with spacing 4 give 104 × 20 in a row and 60 × 40 in a column.
    return m_configuration.orientation == Qt::Horizontal ? QSize(along, across) : QSize(across, along);
}

QSize ItemCellLabelsView::minimumSizeHint() const { return { 0, sizeHint().height() }; }

bool ItemCellLabelsView::event(QEvent* event)
{
    // A view's size hint changed (its text or font did).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // Needed even if this widget keeps its size, since no resize event would then arrange the
        // children.
        arrange();
    }
    return QWidget::event(event);
}

bool ItemCellLabelsView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_first || watched == m_second)
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        updateGeometry();
        arrange();
    }
    return QWidget::eventFilter(watched, event);
}

void ItemCellLabelsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void ItemCellLabelsView::arrange()
{
    const std::vector<QWidget*> views = shownViews();
    if (views.empty())
        return;
    const int spacing = static_cast<int>(std::lround(m_configuration.spacing));
    const QRect area = rect();
    std::vector<QSize> sizes;
    for (QWidget* view : views)
        sizes.push_back(view->sizeHint().expandedTo(QSize(0, 0)));

    if (m_configuration.orientation == Qt::Horizontal) {
        int total = spacing * (int(views.size()) - 1);
        for (const QSize& size : sizes)
            total += size.width();
        // The view that resists compression least gives up the shortfall.
        if (int shortfall = total - area.width(); shortfall > 0) {
            // On equal priorities the first view yields. Widths 80 and 60 with spacing 4 need 144;
            // in 100 the first drops by 44 to 36 and the second starts at 40.
            std::size_t yielding = 0;
            for (std::size_t index = 1; index < views.size(); ++index) {
                if (Platform::contentCompressionResistancePriority(*views[index], Qt::Horizontal)
                    < Platform::contentCompressionResistancePriority(*views[yielding], Qt::Horizontal))
                    yielding = index;
            }
            sizes[yielding].setWidth(std::max(0, sizes[yielding].width() - shortfall));
        }
        int x = 0;
        for (std::size_t index = 0; index < views.size(); ++index) {
            const int height = std::min(sizes[index].height(), area.height());
            // Alignments other than Top and Bottom centre the view in a row.
            const int y = m_configuration.alignment == Alignment::Top ? 0
                : m_configuration.alignment == Alignment::Bottom      ? area.height() - height
                                                                      : (area.height() - height) / 2;
            views[index]->setGeometry(x, y, sizes[index].width(), height);
            x += sizes[index].width() + spacing;
        }
        return;
    }
    int y = 0;
    for (std::size_t index = 0; index < views.size(); ++index) {
        // In a column only the width is limited to the area; heights stay as hinted.
        const int width = std::min(sizes[index].width(), area.width());
        const int x = m_configuration.alignment == Alignment::Trailing ? area.width() - width
            : m_configuration.alignment == Alignment::CenterX          ? (area.width() - width) / 2
                                                                       : 0;
        views[index]->setGeometry(x, y, width, sizes[index].height());
        y += sizes[index].height() + spacing;
    }
}

} // namespace Tolvan
