/*
 * Turns the settings of a stack and its shown views into layout constraints, which
 * StackView::rebuild collects and activates. alongAxis chains the views from one inset to the
 * other and adds what the distribution asks for. acrossAxis places one view on the other axis, and
 * acrossAxisHugging pulls the stack tight there. Nothing is activated here, but alongAxis also
 * creates spacer guides and leaves them in m_spacers for rebuild to delete.
 */
#include <TolvanUI/StackView.h>

#include <Platform/LayoutConstraint.h>
#include <Platform/LayoutGuide.h>

namespace TolvanUI {

namespace {

using Platform::LayoutItem;
using Platform::withPriority;
using Platform::kLayoutPriorityRequired;

// One axis of the stack, written once for rows and columns: `start` and
// `end` are leading/trailing for a row and top/bottom for a column.
struct Axis {
    bool isHorizontal;

    LayoutConstraintRef startEqual(const LayoutItem& a, const LayoutItem& b, double constant) const
    {
        return isHorizontal ? a.leadingAnchor().equalTo(b.leadingAnchor(), constant) : a.topAnchor().equalTo(b.topAnchor(), constant);
    }
    LayoutConstraintRef endEqual(const LayoutItem& a, const LayoutItem& b, double constant) const
    {
        return isHorizontal ? a.trailingAnchor().equalTo(b.trailingAnchor(), constant) : a.bottomAnchor().equalTo(b.bottomAnchor(), constant);
    }
    // a.start relation b.end + constant
    LayoutConstraintRef startAfterEnd(const LayoutItem& a, const LayoutItem& b, double constant, bool atLeast) const
    {
        if (isHorizontal)
            return atLeast ? a.leadingAnchor().greaterThanOrEqualTo(b.trailingAnchor(), constant) : a.leadingAnchor().equalTo(b.trailingAnchor(), constant);
        return atLeast ? a.topAnchor().greaterThanOrEqualTo(b.bottomAnchor(), constant) : a.topAnchor().equalTo(b.bottomAnchor(), constant);
    }
    LayoutConstraintRef startAtCenter(const LayoutItem& a, const LayoutItem& b) const
    {
        return isHorizontal ? a.leadingAnchor().equalTo(b.centerXAnchor()) : a.topAnchor().equalTo(b.centerYAnchor());
    }
    LayoutConstraintRef endAtCenter(const LayoutItem& a, const LayoutItem& b) const
    {
        return isHorizontal ? a.trailingAnchor().equalTo(b.centerXAnchor()) : a.bottomAnchor().equalTo(b.centerYAnchor());
    }
    Platform::LayoutDimension length(const LayoutItem& item) const { return isHorizontal ? item.widthAnchor() : item.heightAnchor(); }
    // A plain widget without a layout has an invalid hint of -1, which the test for a positive
    // hint in alongAxis leaves out.
    int hint(QWidget* view) const { return isHorizontal ? view->sizeHint().width() : view->sizeHint().height(); }
};

} // namespace

// Needs a non-empty list, because the first and last views are pinned to the stack. A single view
// is pinned at both ends and has no gap.
LayoutConstraints StackView::alongAxis(const QList<QWidget*>& views)
{
    const Axis axis { m_orientation == Qt::Horizontal };
    const LayoutItem stack(this);
    const double startInset = axis.isHorizontal ? m_insets.leading : m_insets.top;
    const double endInset = axis.isHorizontal ? m_insets.trailing : m_insets.bottom;
    const bool spreads = m_distribution == Distribution::EqualSpacing || m_distribution == Distribution::EqualCentering;

    // The stack hugs its content: one pull on its own length, so that it
    // never ties with the arranged views' own hugging.
    LayoutConstraints result;
    // Asks for a length of the insets alone, which the views then push outwards. With insets of 10
    // and 10, views of 100 and 50 and a gap of 8, it asks for 20 and, if nothing stronger pulls,
    // settles at 178.
    result.push_back(withPriority(axis.length(stack).equalToConstant(startInset + endInset), huggingPriority(m_orientation)));
    result.push_back(axis.startEqual(LayoutItem(views.first()), stack, startInset));
    // Negative because positions grow towards the end, and the last view must stop short of the
    // stack's edge.
    result.push_back(axis.endEqual(LayoutItem(views.last()), stack, -endInset));

    std::optional<LayoutItem> firstSpacer;
    for (qsizetype i = 0; i + 1 < views.size(); ++i) {
        const LayoutItem previous(views[i]);
        const LayoutItem next(views[i + 1]);
        // A gap belongs to the view before it, so a custom spacing on the last shown view has no
        // effect.
        const double gap = customSpacing(views[i]);
        if (!spreads) {
            result.push_back(axis.startAfterEnd(next, previous, gap, false));
            continue;
        }
        // Equal spacing measures the gaps between edges, equal centering the
        // distances between centres; either way every gap keeps its spacing.
        auto* spacer = new Platform::LayoutGuide(*this);
        m_spacers.emplace_back(spacer);
        const LayoutItem space(spacer);
        // Here the spacing is only a minimum; the spacer guides decide how far the gap really
        // opens.
        result.push_back(axis.startAfterEnd(next, previous, gap, true));
        // Take a stack 300 long without insets, and views of 40, 60 and 50. Equal spacing shares
        // the free 150 as two gaps of 75. Equal centering puts the centres at 20, 147.5 and 275,
        // which leaves gaps of 77.5 and 72.5.
        if (m_distribution == Distribution::EqualSpacing) {
            result.push_back(axis.startAfterEnd(space, previous, 0, false));
            result.push_back(axis.startAfterEnd(next, space, 0, false));
        } else {
            result.push_back(axis.startAtCenter(space, previous));
            result.push_back(axis.endAtCenter(space, next));
        }
        // Each later spacer is tied to the first one, which makes them all equal.
        if (firstSpacer)
            result.push_back(axis.length(space).equalTo(axis.length(*firstSpacer)));
        else
            firstSpacer = space;
    }

    const LayoutItem first(views.first());
    if (m_distribution == Distribution::FillEqually) {
        for (qsizetype i = 1; i < views.size(); ++i)
            result.push_back(axis.length(LayoutItem(views[i])).equalTo(axis.length(first)));
    } else if (m_distribution == Distribution::FillProportionally) {
        // Sizes keep the proportions of the size hints; views without a
        // length of their own take no part.
        QWidget* reference = nullptr;
        for (QWidget* view : views) {
            // The first view with a hint is the reference and the others are multiples of it:
            // hints of 50 and 100 give a factor of 2, so 240 to share becomes 80 and 160. The test
            // also keeps the divisor above zero, and the cast keeps the fraction.
            if (axis.hint(view) > 0) {
                if (!reference)
                    reference = view;
                else
                    result.push_back(axis.length(LayoutItem(view)).equalTo(axis.length(LayoutItem(reference)), double(axis.hint(view)) / axis.hint(reference)));
            }
        }
    }
    return result;
}

// The counterpart of the pull in alongAxis: it asks for the insets alone, and the edge constraints
// from acrossAxis hold the stack open around its views.
LayoutConstraintRef StackView::acrossAxisHugging()
{
    const LayoutItem stack(this);
    const Qt::Orientation across = m_orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    auto length = across == Qt::Vertical ? stack.heightAnchor() : stack.widthAnchor();
    const double insets = across == Qt::Vertical ? m_insets.top + m_insets.bottom : m_insets.leading + m_insets.trailing;
    return withPriority(length.equalToConstant(insets), huggingPriority(across));
}

// An edge alignment fixes one edge and only bounds the other, so a view may be smaller than the
// stack but not reach past its insets. Alignments that do not belong to the current orientation
// fall to the default case and centre the view.
LayoutConstraints StackView::acrossAxis(QWidget* view)
{
    const LayoutItem item(view);
    const LayoutItem stack(this);
    if (m_orientation == Qt::Horizontal) {
        // The relation is passed in, so each edge names its anchors and inset once and the cases
        // below choose equal, at least or at most.
        const auto top = [&](auto relation) { return relation(item.topAnchor(), stack.topAnchor(), m_insets.top); };
        const auto bottom = [&](auto relation) { return relation(item.bottomAnchor(), stack.bottomAnchor(), -m_insets.bottom); };
        const auto eq = [](auto a, auto b, double c) { return a.equalTo(b, c); };
        const auto ge = [](auto a, auto b, double c) { return a.greaterThanOrEqualTo(b, c); };
        const auto le = [](auto a, auto b, double c) { return a.lessThanOrEqualTo(b, c); };
        switch (alignment()) {
        case Alignment::Top:
            return { top(eq), bottom(le) };
        case Alignment::Bottom:
            return { bottom(eq), top(ge) };
        case Alignment::Height:
            return { top(eq), bottom(eq) };
        default:
            // Centres between the insets: with 10 above and 4 below in a height of 100, the room
            // runs from 10 to 96 and its middle is 53, hence the shift of 3. The view is symmetric
            // about that point, so bounding the top bounds the bottom too.
            return { item.centerYAnchor().equalTo(stack.centerYAnchor(), (m_insets.top - m_insets.bottom) / 2), top(ge) };
        }
    }
    const auto leading = [&](auto relation) { return relation(item.leadingAnchor(), stack.leadingAnchor(), m_insets.leading); };
    const auto trailing = [&](auto relation) { return relation(item.trailingAnchor(), stack.trailingAnchor(), -m_insets.trailing); };
    const auto eq = [](auto a, auto b, double c) { return a.equalTo(b, c); };
    const auto ge = [](auto a, auto b, double c) { return a.greaterThanOrEqualTo(b, c); };
    const auto le = [](auto a, auto b, double c) { return a.lessThanOrEqualTo(b, c); };
    switch (alignment()) {
    case Alignment::Leading:
        return { leading(eq), trailing(le) };
    case Alignment::Trailing:
        return { trailing(eq), leading(ge) };
    case Alignment::Width:
        return { leading(eq), trailing(eq) };
    default: {
        // Centred in reading order: leading minus trailing inset, halved.
        const double offset = (m_insets.leading - m_insets.trailing) / 2;
        // Leading and trailing anchors swap sides by themselves, but the centre anchor runs left
        // to right. Insets of 20 leading and 10 trailing shift by 5 to the right, or by 5 to the
        // left when reading from the right.
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        return { item.centerXAnchor().equalTo(stack.centerXAnchor(), rightToLeft ? -offset : offset), leading(ge) };
    }
    }
}

} // namespace TolvanUI
