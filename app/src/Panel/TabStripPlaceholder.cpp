/*
 * Paints the view model's lists as a row of text tabs and selects the list whose tab is clicked.
 * tabRects() is the one source of layout: the size hint, painting and hit testing all work from
 * it, and its entries share their index with the lists. When collapsed, only the selected list
 * keeps a visible tab.
 */
#include <TolvanApp/Panel/TabStripPlaceholder.h>

#include <TolvanApp/Tabs/TabBarViewModel.h>

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/SnippetList.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace Tolvan {

namespace {

constexpr int kTabHeight = 28;
constexpr int kTabPadding = 12;
constexpr int kTabSpacing = 4;

} // namespace

TabStripPlaceholder::TabStripPlaceholder(TabBarViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    QPointer<TabStripPlaceholder> weak(this);
    // A new selection needs only a repaint here, while a change to the lists below also asks the
    // parent for a new size.
    m_selection = m_viewModel.selectedList.publisher().sink([weak](TolvanCore::SnippetList*) {
        if (auto* self = weak.data())
            self->update();
    });
    m_lists = m_viewModel.lists()->changesetPublisher().sink([weak](const TolvanCore::CollectionChange&) {
        if (auto* self = weak.data()) {
            self->updateGeometry();
            self->update();
        }
    });
}

void TabStripPlaceholder::setCollapsed(bool collapsed)
{
    m_isCollapsed = collapsed;
    updateGeometry();
    update();
}

// Gives one rectangle per list, left to right. A hidden tab keeps its place with width 0, so that
// indexes still match the lists. A name 40 pixels wide gives a tab of 40 + 2 * 12 = 64, and the
// next one starts at 68.
QList<QRect> TabStripPlaceholder::tabRects() const
{
    QList<QRect> rects;
    const auto lists = m_viewModel.lists();
    int x = 0;
    const int y = (height() - kTabHeight) / 2;
    for (std::int64_t index = 0; index < lists->numberOfElements(); ++index) {
        TolvanCore::SnippetList* list = lists->elementAtIndex(index);
        const bool shown = !m_isCollapsed || list == m_viewModel.selectedList.value();
        const int width = shown ? fontMetrics().horizontalAdvance(list->name()) + 2 * kTabPadding : 0;
        rects << QRect(x, y, width, kTabHeight);
        x += shown ? width + kTabSpacing : 0;
    }
    return rects;
}

QSize TabStripPlaceholder::sizeHint() const
{
    int width = 0;
    // QRect::right() is the last pixel inside, hence the 1 added: a tab at 0 with width 64 has
    // right() 63 and needs 64.
    for (const QRect& rect : tabRects())
        width = std::max(width, rect.right() + 1);
    return { width, kTabHeight };
}

void TabStripPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto lists = m_viewModel.lists();
    const QList<QRect> rects = tabRects();
    for (qsizetype index = 0; index < rects.size(); ++index) {
        if (rects[index].width() == 0)
            continue;
        TolvanCore::SnippetList* list = lists->elementAtIndex(index);
        QColor ink = palette().color(QPalette::WindowText);
        if (list == m_viewModel.selectedList.value()) {
            QColor fill = ink;
            fill.setAlphaF(0.1f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rects[index]), 6, 6);
            painter.fillPath(shape, fill);
        } else {
            ink.setAlphaF(0.6f);
        }
        painter.setPen(ink);
        painter.drawText(rects[index], Qt::AlignCenter, list->name());
    }
}

void TabStripPlaceholder::mousePressEvent(QMouseEvent* event)
{
    const QList<QRect> rects = tabRects();
    const auto lists = m_viewModel.lists();
    // A rectangle of width 0 contains no point, so hidden tabs cannot be hit, and a click in a gap
    // selects nothing.
    for (qsizetype index = 0; index < rects.size(); ++index) {
        if (rects[index].contains(event->position().toPoint())) {
            m_viewModel.select(*lists->elementAtIndex(index));
            return;
        }
    }
}

} // namespace Tolvan
