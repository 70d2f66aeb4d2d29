/*
 * Shows a row of tabs in a horizontal scroll area without scroll bars, with a thin fading line at
 * each end where content is hidden. The content view is pinned inside a container, and
 * updateDocumentSize sizes that container from its layout. A resize of the container comes back
 * through eventFilter, which renews the size hint and the lines; scrolling renews the lines as
 * well.
 */
#include <TolvanApp/Tabs/TabBarScrollView.h>

#include <TolvanUI/NoShiftHorizontalScrollView.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AnchorLayout.h>
#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace Tolvan {

namespace {

constexpr int kLineWidth = 1;

// A 1-point line that fades out towards both ends.
class ShadowOverlayView final : public TolvanUI::LayerBackedView {
public:
    explicit ShadowOverlayView(QWidget* parent)
        : LayerBackedView(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        LayerBackedView::paintEvent(event);
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        const QColor label = Platform::Color::system(Platform::SystemColor::Label).withAlpha(0.16).resolved(this);
        // Opacity peaks halfway down: at a height of 40 it is 0 at the top, 0.16 at 20 and 0 again
        // at the bottom.
        gradient.setColorAt(0.0, Qt::transparent);
        gradient.setColorAt(0.5, label);
        gradient.setColorAt(1.0, Qt::transparent);
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

TabBarScrollView::TabBarScrollView(QWidget* parent)
    : LayerBackedView(parent)
    , m_scrollView(new TolvanUI::NoShiftHorizontalScrollView(this))
    , m_documentContainer(new QWidget)
    , m_leadingShadow(new ShadowOverlayView(this))
    , m_trailingShadow(new ShadowOverlayView(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The strip gives way first when the toolbar is short of room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Platform::setContentCompressionResistancePriority(*this, Qt::Horizontal, 250);

    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // updateDocumentSize sets the container's size; with this on, the scroll area would resize it
    // to suit the viewport.
    m_scrollView->setWidgetResizable(false);
    // No background of its own: the toolbar's material shows through.
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->setAutoFillBackground(false);
    m_documentContainer->setAutoFillBackground(false);
    m_scrollView->setWidget(m_documentContainer);

    m_leadingShadow->resize(kLineWidth, static_cast<int>(kHeight));
    m_trailingShadow->resize(kLineWidth, static_cast<int>(kHeight));
    m_documentContainer->resize(0, 0);
    m_documentContainer->installEventFilter(this);
    connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
        [this] { updateShadowVisibility(); });
    updateShadowVisibility();
}

TabBarScrollView::~TabBarScrollView() = default;

void TabBarScrollView::setContentView(QWidget* view)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_content = view;
    TolvanUI::addSubview(*m_documentContainer, view, [this, view] {
        return TolvanUI::XXLayoutAnchorProvider(view).pinEdges(m_documentContainer, m_contentInset);
    });
    updateDocumentSize();
}

void TabBarScrollView::updateDocumentSize()
{
    auto* layout = Platform::AnchorLayout::ensure(*m_documentContainer);
    if (!layout)
        return;
    // Drops cached measurements first, so the width read below reflects the content as it is now.
    layout->invalidate();
    const int width = layout->sizeHint().width();
    // At least as high as the viewport, so the content fills the strip from top to bottom.
    const int height = std::max(m_scrollView->viewport()->height(), layout->sizeHint().height());
    if (m_documentContainer->size() != QSize(width, height))
        m_documentContainer->resize(width, height);
    layout->layoutNow();
}

void TabBarScrollView::scrollRectToVisible(const QRectF& rect)
{
    QRectF widened = rect;
    // Both insets are added on the right: content starts one leading inset into the container, so
    // for a rect in the content's coordinates this range takes in the space on either side of it.
    widened.setWidth(rect.width() + m_contentInset.leading + m_contentInset.trailing);
    const int viewportWidth = m_scrollView->viewport()->width();
    QScrollBar& bar = *m_scrollView->horizontalScrollBar();
    const int left = static_cast<int>(std::floor(widened.left()));
    const int right = static_cast<int>(std::ceil(widened.right()));
    int offset = bar.value();
    if (right > offset + viewportWidth)
        offset = right - viewportWidth;
    // Tested last, so the left edge wins when the range is wider than the viewport. With a
    // viewport of 200 at offset 0, a range of 300 to 400 moves the offset to 200; a range of 300
    // to 600 first gives 400, then 300.
    if (left < offset)
        offset = left;
    bar.setValue(std::clamp(offset, bar.minimum(), bar.maximum()));
}

int TabBarScrollView::contentOffset() const { return m_scrollView->horizontalScrollBar()->value(); }

void TabBarScrollView::updateShadowVisibility()
{
    const double documentWidth = m_documentContainer->width();
    const double offset = contentOffset();
    m_leadingShadow->setVisible(!(offset <= m_contentInset.leading));
    // The insets do not count as hidden content. With a container 500 wide, a trailing inset of 8
    // and a strip of 302, the line goes once the offset reaches 190.
    m_trailingShadow->setVisible(!(documentWidth - m_contentInset.trailing <= offset + width()));
}

QSize TabBarScrollView::sizeHint() const
{
    // Room for the two edge lines beside the container: 300 of content asks for 302, which leaves
    // a viewport of exactly 300 and nothing to scroll.
    const int width = m_documentContainer->width() + 2 * kLineWidth;
    return QSize(width, static_cast<int>(kHeight));
}

QSize TabBarScrollView::minimumSizeHint() const { return QSize(0, static_cast<int>(kHeight)); }

bool TabBarScrollView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_documentContainer && event->type() == QEvent::Resize) {
        updateGeometry();
        updateShadowVisibility();
    }
    return LayerBackedView::eventFilter(watched, event);
}

void TabBarScrollView::resizeEvent(QResizeEvent* event)
{
    LayerBackedView::resizeEvent(event);
    m_leadingShadow->setGeometry(0, 0, kLineWidth, height());
    m_scrollView->setGeometry(kLineWidth, 0, std::max(0, width() - 2 * kLineWidth), height());
    m_trailingShadow->setGeometry(width() - kLineWidth, 0, kLineWidth, height());
    // Runs after the scroll view has its new geometry, because it reads the viewport's height. The
    // lines are updated separately, since the container may keep its size and then sends no resize
    // event.
    updateDocumentSize();
    updateShadowVisibility();
}

} // namespace Tolvan
