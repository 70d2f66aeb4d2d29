#include <Platform/AnchorLayout.h>

#include <Platform/MainThreadCheck.h>

#include <QWidget>

#include <algorithm>

namespace Platform {

namespace {

// Invalidating one anchor layout drops the measurements of the window's
// others, which share the engine; this stops that from going round.
bool g_spreadingInvalidation = false;

// Every anchor layout alive, so that one window's or root's are found
// without walking all the objects of the window, cells included.
std::vector<AnchorLayout*>& allLayouts()
{
    static std::vector<AnchorLayout*> layouts;
    return layouts;
}

} // namespace

AnchorLayout::AnchorLayout(QWidget& host) : QLayout(&host)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setContentsMargins(0, 0, 0, 0);
    allLayouts().push_back(this);
}

AnchorLayout::~AnchorLayout()
{
    std::erase(allLayouts(), this);
    qDeleteAll(m_items);
}

std::vector<AnchorLayout*> AnchorLayout::layoutsIn(const QWidget& root)
{
    std::vector<AnchorLayout*> result;
    for (AnchorLayout* layout : allLayouts()) {
        const QWidget* host = layout->parentWidget();
        if (host && &LayoutEngine::layoutRoot(*host) == &root)
            result.push_back(layout);
    }
    return result;
}

AnchorLayout* AnchorLayout::ensure(QWidget& host)
{
    if (QLayout* existing = host.layout())
        return qobject_cast<AnchorLayout*>(existing);
    return new AnchorLayout(host);
}

QWidget& AnchorLayout::host() const { return *parentWidget(); }
LayoutEngine& AnchorLayout::engine() const { return LayoutEngine::forWidget(host()); }

std::vector<LayoutFrame> AnchorLayout::framesFor(const QRect& hostRect)
{
    engine().solve(&host(), hostRect);
    return engine().frames();
}

void AnchorLayout::layoutNow()
{
    engine().solve(&host(), host().rect());
    engine().applyFrames();
}

void AnchorLayout::addItem(QLayoutItem* item) { m_items.append(item); }
int AnchorLayout::count() const { return int(m_items.size()); }
QLayoutItem* AnchorLayout::itemAt(int index) const { return m_items.value(index); }
QLayoutItem* AnchorLayout::takeAt(int index) { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }

QSize AnchorLayout::sizeHint() const
{
    if (!m_sizeHint)
        m_sizeHint = engine().fittingSize(host(), kLayoutPriorityFittingSizeCompression);
    return *m_sizeHint;
}

QSize AnchorLayout::minimumSize() const
{
    if (!m_minimumSize)
        m_minimumSize = engine().fittingSize(host(), kLayoutPriorityWindowResizeDrag);
    return *m_minimumSize;
}

void AnchorLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    LayoutEngine& engine = this->engine();
    // Inside the window's own pass the frames are already solved, and after
    // it the other layouts of the window find their frames applied.
    if (engine.isApplyingFrames() || engine.isSolved(host(), rect))
        return;
    engine.solve(&host(), rect);
    engine.applyFrames();
}

void AnchorLayout::invalidate()
{
    m_sizeHint.reset();
    m_minimumSize.reset();
    QLayout::invalidate();
    if (g_spreadingInvalidation)
        return;
    // A child's size hint or visibility changed: the engine solves again in
    // this layout's pass, and that one pass places every widget of the
    // engine. The other layouts' measurements come from the same engine and
    // are taken again; they are not sent passes of their own, since each
    // pass ends with Qt telling the host's parent of a new size, which would
    // invalidate that parent's layout and send the passes round for ever.
    if (LayoutEngine* engine = LayoutEngine::existingForWidget(host()))
        engine->markStale();
    g_spreadingInvalidation = true;
    for (AnchorLayout* layout : layoutsIn(LayoutEngine::layoutRoot(host()))) {
        layout->m_sizeHint.reset();
        layout->m_minimumSize.reset();
    }
    g_spreadingInvalidation = false;
}

Qt::Orientations AnchorLayout::expandingDirections() const { return {}; }

} // namespace Platform
