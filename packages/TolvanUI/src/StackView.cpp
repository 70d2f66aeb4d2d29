/*
 * Arranges child widgets in a row or column through layout constraints. The setters and the
 * changes to the list store their state and then call rebuild, which throws away the old
 * constraints and spacers and makes new ones for the views that are not hidden. An event filter on
 * the arranged views leads to the same rebuild when one is shown or hidden.
 */
#include <TolvanUI/StackView.h>

#include <TolvanUI/ViewLayout.h>

#include <Platform/AnchorLayout.h>
#include <Platform/LayoutGuide.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QEvent>

#include <algorithm>

namespace TolvanUI {

const StackView::Attribute& StackView::vertical()
{
    static const Attribute value = Orientation { Qt::Vertical };
    return value;
}

const StackView::Attribute& StackView::horizontal()
{
    static const Attribute value = Orientation { Qt::Horizontal };
    return value;
}

StackView::StackView(QWidget* parent) : QWidget(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Platform::AnchorLayout::ensure(*this);
}

StackView::StackView(const std::vector<Attribute>& attributes, const QList<QWidget*>& views, QWidget* parent)
    : StackView(parent)
{
    // Views go in before the attributes, because setCustomSpacing ignores a view that is not
    // arranged yet.
    addArrangedSubviews(views);
    apply(attributes);
}

StackView::~StackView()
{
    // Qt deletes the arranged views after this object's members are gone;
    // they must not call back into it.
    for (QWidget* view : std::as_const(m_arranged)) {
        view->removeEventFilter(this);
        disconnect(view, nullptr, this, nullptr);
    }
}

void StackView::apply(const Attribute& attribute)
{
    // A bare double sets the general spacing; the last branch takes the attribute that names a
    // view and the spacing after it.
    std::visit(
        [this](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Orientation>)
                setOrientation(value.value);
            else if constexpr (std::is_same_v<T, Distribution>)
                setDistribution(value);
            else if constexpr (std::is_same_v<T, Alignment>)
                setAlignment(value);
            else if constexpr (std::is_same_v<T, double>)
                setSpacing(value);
            else
                setCustomSpacing(value.spacing, value.after);
        },
        attribute);
}

void StackView::apply(const std::vector<Attribute>& attributes)
{
    for (const Attribute& attribute : attributes)
        apply(attribute);
}

void StackView::addArrangedSubview(QWidget* view) { addArrangedSubviews({ view }); }

// Null entries and views already arranged are skipped; the latter keep their place.
void StackView::addArrangedSubviews(const QList<QWidget*>& views)
{
    QList<QWidget*> added;
    for (QWidget* view : views) {
        if (view && !m_arranged.contains(view))
            added.append(view);
    }
    if (added.isEmpty())
        return;
    addSubviews(*this, added, [] { return LayoutConstraints {}; });
    for (QWidget* view : added) {
        m_arranged.append(view);
        // Showing or hiding an arranged view attaches or detaches it.
        view->installEventFilter(this);
        // By the time destroyed is emitted the widget part is gone, so the pointer serves only as
        // a key to remove. The rebuild then drops the constraints made for it.
        connect(view, &QObject::destroyed, this, [this, view] {
            m_arranged.removeAll(view);
            m_customSpacing.remove(view);
            rebuild();
        });
    }
    rebuild();
}

void StackView::insertArrangedSubview(QWidget* view, int index)
{
    if (!view)
        return;
    if (!m_arranged.contains(view))
        addArrangedSubview(view);
    // The index counts positions after the removal: moving A to 2 in A, B, C leaves B, C, and the
    // insert gives B, C, A. Out-of-range values are clamped, so -1 means the front.
    m_arranged.removeOne(view);
    m_arranged.insert(std::clamp(index, 0, int(m_arranged.size())), view);
    rebuild();
}

// Only the arrangement ends here: the view stays a child of the stack and keeps its visibility.
void StackView::removeArrangedSubview(QWidget* view)
{
    if (!m_arranged.removeAll(view))
        return;
    view->removeEventFilter(this);
    disconnect(view, &QObject::destroyed, this, nullptr);
    m_customSpacing.remove(view);
    rebuild();
}

void StackView::removeAllArrangedSubviews()
{
    // Works on a copy, since each removal edits m_arranged.
    const QList<QWidget*> arranged = m_arranged;
    for (QWidget* view : arranged)
        removeArrangedSubview(view);
}

void StackView::setOrientation(Qt::Orientation orientation)
{
    m_orientation = orientation;
    rebuild();
}

void StackView::setDistribution(Distribution distribution)
{
    m_distribution = distribution;
    rebuild();
}

StackView::Alignment StackView::alignment() const
{
    // Until an alignment is set, the default follows the orientation. Once set, it stays through
    // later changes of orientation.
    return m_alignment.value_or(m_orientation == Qt::Horizontal ? Alignment::CenterY : Alignment::CenterX);
}

void StackView::setAlignment(Alignment alignment)
{
    m_alignment = alignment;
    rebuild();
}

void StackView::setSpacing(double spacing)
{
    m_spacing = spacing;
    rebuild();
}

// The gap after this view. A custom value wins over m_spacing, so setSpacing leaves such gaps
// alone.
double StackView::customSpacing(QWidget* view) const { return m_customSpacing.value(view, m_spacing); }

void StackView::setCustomSpacing(double spacing, QWidget* after)
{
    if (!after || !m_arranged.contains(after))
        return;
    m_customSpacing.insert(after, spacing);
    rebuild();
}

void StackView::setEdgeInsets(DirectionalEdgeInsets insets)
{
    m_insets = insets;
    rebuild();
}

Platform::LayoutPriority StackView::huggingPriority(Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? m_horizontalHugging : m_verticalHugging;
}

void StackView::setHuggingPriority(Platform::LayoutPriority priority, Qt::Orientation orientation)
{
    (orientation == Qt::Horizontal ? m_horizontalHugging : m_verticalHugging) = Platform::clampedLayoutPriority(priority);
    rebuild();
}

bool StackView::eventFilter(QObject* watched, QEvent* event)
{
    // These two events follow the view's own hidden flag, the one rebuild tests, and not the
    // showing of an ancestor.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        && m_arranged.contains(static_cast<QWidget*>(watched)))
        rebuild();
    return QWidget::eventFilter(watched, event);
}

void StackView::rebuild()
{
    // The constraints go first, as some of them refer to the spacers deleted next.
    Platform::LayoutConstraint::deactivate(m_constraints);
    m_constraints.clear();
    for (const QPointer<Platform::LayoutGuide>& spacer : m_spacers)
        delete spacer.data();
    m_spacers.clear();

    QList<QWidget*> attached;
    for (QWidget* view : m_arranged) {
        // isHidden rather than isVisible, so views count before the window is first shown.
        if (!view->isHidden())
            attached.append(view);
    }
    // alongAxis needs at least one view; an empty stack is left without constraints, even for its
    // own size.
    if (attached.isEmpty())
        return;
    m_constraints = alongAxis(attached);
    m_constraints.push_back(acrossAxisHugging());
    for (QWidget* view : attached) {
        const LayoutConstraints across = acrossAxis(view);
        m_constraints.insert(m_constraints.end(), across.begin(), across.end());
    }
    Platform::LayoutConstraint::activate(m_constraints);
}

} // namespace TolvanUI
