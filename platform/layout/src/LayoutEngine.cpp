#include <Platform/LayoutEngine.h>

#include <Platform/AnchorLayout.h>
#include <Platform/BuildInfo.h>
#include <Platform/LayoutGuide.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/SystemLog.h>
#include <Platform/WidgetLayoutOptions.h>

#include "LayoutItemState.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace Platform {

namespace {

const SystemLogger& layoutLog()
{
    static const SystemLogger logger(std::string(kBundleIdentifier), "Layout");
    return logger;
}

bool isDirectional(LayoutAttribute attribute)
{
    return attribute == LayoutAttribute::Leading || attribute == LayoutAttribute::Trailing;
}

bool isHorizontalPosition(LayoutAttribute attribute)
{
    return attribute == LayoutAttribute::Left || attribute == LayoutAttribute::Right || attribute == LayoutAttribute::CenterX
        || isDirectional(attribute);
}

// The widgets made layout roots; each leaves the set as it is destroyed,
// before its address can be reused.
std::unordered_set<const QWidget*>& layoutRoots()
{
    static std::unordered_set<const QWidget*> roots;
    return roots;
}

} // namespace

LayoutEngine& LayoutEngine::forWidget(QWidget& widget)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (LayoutEngine* existing = existingForWidget(widget))
        return *existing;
    return *new LayoutEngine(layoutRoot(widget));
}

LayoutEngine* LayoutEngine::existingForWidget(const QWidget& widget)
{
    return layoutRoot(widget).findChild<LayoutEngine*>(QString(), Qt::FindDirectChildrenOnly);
}

void LayoutEngine::setLayoutRoot(QWidget& widget)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!layoutRoots().insert(&widget).second)
        return;
    QObject::connect(&widget, &QObject::destroyed, [root = &widget] { layoutRoots().erase(root); });
}

QWidget& LayoutEngine::layoutRoot(const QWidget& widget)
{
    const auto& roots = layoutRoots();
    const QWidget* current = &widget;
    while (!current->isWindow() && !roots.contains(current))
        current = current->parentWidget();
    return const_cast<QWidget&>(*current);
}

LayoutEngine::LayoutEngine(QWidget& window)
    : QObject(&window)
    , m_window(&window)
{
    m_window->installEventFilter(this);
}

LayoutEngine::~LayoutEngine()
{
    for (auto& [raw, constraint] : m_active) {
        constraint->m_solverId.reset();
        constraint->m_engine = nullptr;
    }
}

void LayoutEngine::activate(const LayoutConstraints& constraints)
{
    bool changed = false;
    for (const LayoutConstraintRef& constraint : constraints) {
        if (constraint && !constraint->isActive())
            changed = add(constraint) || changed;
    }
    if (changed)
        setNeedsLayout();
}

void LayoutEngine::deactivate(const LayoutConstraints& constraints)
{
    bool changed = false;
    for (const LayoutConstraintRef& constraint : constraints) {
        if (constraint && constraint->m_engine == this && constraint->isActive()) {
            remove(*constraint);
            changed = true;
        }
    }
    if (changed)
        setNeedsLayout();
}

bool LayoutEngine::add(const LayoutConstraintRef& constraint)
{
    const LayoutAnchor& first = constraint->firstAnchor();
    const std::optional<LayoutAnchor>& second = constraint->secondAnchor();
    for (const LayoutAnchor* anchor : { &first, second ? &*second : nullptr }) {
        if (!anchor)
            continue;
        QWidget* owner = anchor->item().owningWidget();
        if (!owner) {
            logDropped(*constraint, "an item is gone");
            return false;
        }
        if (&layoutRoot(*owner) != m_window) {
            logDropped(*constraint, "its items are in different windows");
            return false;
        }
    }
    // Leading and trailing follow the first item's layout direction. Right to
    // left, every horizontal position of the constraint is measured from the
    // right, so that "leading + 10" means ten points inwards on either side.
    const bool usesDirection = isDirectional(first.attribute()) || (second && isDirectional(second->attribute()));
    const bool flipped = usesDirection && first.item().owningWidget()->layoutDirection() == Qt::RightToLeft;
    LinearExpression expression = expressionFor(first, flipped);
    if (second)
        expression -= expressionFor(*second, flipped) * constraint->multiplier();
    expression -= LinearExpression(constraint->presentedConstant());

    const auto id = m_solver.addConstraint(expression, constraint->relation(), constraint->priority());
    if (!id) {
        logDropped(*constraint, "it cannot hold together with the other required constraints");
        for (const QObject* object : { first.item().object(), second ? second->item().object() : nullptr }) {
            if (ItemState* state = findItem(object); state && state->users.empty())
                forget(object);
        }
        return false;
    }
    constraint->m_solverId = id;
    constraint->m_engine = this;
    m_active.emplace(constraint.get(), constraint);
    itemState(first.item()).users.push_back(constraint.get());
    if (second && !(second->item() == first.item()))
        itemState(second->item()).users.push_back(constraint.get());
    return true;
}

void LayoutEngine::remove(LayoutConstraint& constraint)
{
    // The engine may hold the last reference.
    const LayoutConstraintRef keepAlive = m_active.contains(&constraint) ? m_active[&constraint] : nullptr;
    if (constraint.m_solverId)
        m_solver.removeConstraint(*constraint.m_solverId);
    constraint.m_solverId.reset();
    constraint.m_engine = nullptr;
    m_active.erase(&constraint);
    // The items are looked up by their objects while both live; after one is
    // destroyed its pointer reads null, so every item is searched then.
    std::vector<const QObject*> objects;
    const QObject* first = constraint.firstAnchor().item().object();
    const QObject* second = constraint.secondAnchor() ? constraint.secondAnchor()->item().object() : first;
    if (first && second) {
        objects = { first, second };
    } else {
        for (const auto& [object, state] : m_items)
            objects.push_back(object);
    }
    for (const QObject* object : objects) {
        ItemState* state = findItem(object);
        if (!state)
            continue;
        auto& users = state->users;
        users.erase(std::remove(users.begin(), users.end(), &constraint), users.end());
        if (users.empty())
            forget(object);
    }
}

LayoutEngine::ItemState& LayoutEngine::itemState(const LayoutItem& item)
{
    const QObject* object = item.object();
    if (ItemState* existing = findItem(object))
        return *existing;
    auto state = std::make_unique<ItemState>();
    state->widget = item.widget();
    state->guide = item.guide();
    state->left = m_solver.makeVariable();
    state->top = m_solver.makeVariable();
    state->width = m_solver.makeVariable();
    state->height = m_solver.makeVariable();
    state->nonNegativeSize = {
        m_solver.addConstraint(LinearExpression(state->width), LayoutRelation::GreaterThanOrEqual, kLayoutPriorityRequired),
        m_solver.addConstraint(LinearExpression(state->height), LayoutRelation::GreaterThanOrEqual, kLayoutPriorityRequired),
    };
    state->destroyed = connect(object, &QObject::destroyed, this, [this, object] { objectDestroyed(object); });
    // A widget moved into another window takes its constraints along.
    if (state->widget && state->widget != m_window)
        state->widget->installEventFilter(this);
    ItemState& result = *state;
    m_items.emplace(object, std::move(state));
    return result;
}

LayoutEngine::ItemState* LayoutEngine::findItem(const QObject* object)
{
    auto found = m_items.find(object);
    return found == m_items.end() ? nullptr : found->second.get();
}

const LayoutEngine::ItemState* LayoutEngine::findItem(const QObject* object) const
{
    auto found = m_items.find(object);
    return found == m_items.end() ? nullptr : found->second.get();
}

void LayoutEngine::objectDestroyed(const QObject* object)
{
    ItemState* state = findItem(object);
    if (!state)
        return;
    // Copy: removing a constraint edits the list.
    const std::vector<LayoutConstraint*> users = state->users;
    for (LayoutConstraint* constraint : users)
        remove(*constraint);
    forget(object);
    // Later: the window itself may be tearing down its children right now.
    QMetaObject::invokeMethod(this, &LayoutEngine::setNeedsLayout, Qt::QueuedConnection);
}

void LayoutEngine::forget(const QObject* object)
{
    auto found = m_items.find(object);
    if (found == m_items.end())
        return;
    ItemState& state = *found->second;
    for (auto& edit : state.frameEdits) {
        if (edit)
            m_solver.removeConstraint(*edit);
    }
    for (auto& bound : state.nonNegativeSize) {
        if (bound)
            m_solver.removeConstraint(*bound);
    }
    clearIntrinsic(m_solver, state.horizontal);
    clearIntrinsic(m_solver, state.vertical);
    unwatch(state);
    m_items.erase(found);
}

void LayoutEngine::unwatch(ItemState& state)
{
    disconnect(state.destroyed);
    if (state.widget && state.widget != m_window)
        state.widget->removeEventFilter(this);
}

LinearExpression LayoutEngine::expressionFor(const LayoutAnchor& anchor, bool flipped)
{
    const ItemState& state = itemState(anchor.item());
    const LinearExpression left(state.left);
    const LinearExpression top(state.top);
    const LinearExpression width(state.width);
    const LinearExpression height(state.height);
    LinearExpression expression;
    switch (anchor.attribute()) {
    case LayoutAttribute::Left: expression = left; break;
    case LayoutAttribute::Right: expression = left + width; break;
    case LayoutAttribute::Leading: expression = flipped ? left + width : left; break;
    case LayoutAttribute::Trailing: expression = flipped ? left : left + width; break;
    case LayoutAttribute::CenterX: expression = left + width * 0.5; break;
    case LayoutAttribute::Top: expression = top; break;
    case LayoutAttribute::Bottom: expression = top + height; break;
    case LayoutAttribute::CenterY: expression = top + height * 0.5; break;
    case LayoutAttribute::Width: expression = width; break;
    case LayoutAttribute::Height: expression = height; break;
    }
    if (flipped && isHorizontalPosition(anchor.attribute()))
        expression *= -1.0;
    return expression;
}

void LayoutEngine::setConstant(LayoutConstraint& constraint, double constant)
{
    if (constraint.m_presentedConstant == constant)
        return;
    constraint.m_presentedConstant = constant;
    // Every anchor expression has a zero constant, so the solver's constant
    // is the constraint's, negated.
    if (!m_solver.setConstant(*constraint.m_solverId, -constant)) {
        logDropped(constraint, "its new constant cannot hold together with the other required constraints");
        const LayoutConstraintRef keepAlive = m_active[&constraint];
        constraint.m_solverId.reset();
        remove(constraint);
    }
    setNeedsLayout();
}

void LayoutEngine::setPriority(LayoutConstraint& constraint, LayoutPriority priority)
{
    priority = clampedLayoutPriority(priority);
    if (constraint.m_priority == priority)
        return;
    // A priority is part of the tableau's objective, so it is a removal and
    // an addition of this one constraint.
    const LayoutConstraintRef keepAlive = m_active[&constraint];
    remove(constraint);
    constraint.m_priority = priority;
    if (add(keepAlive))
        setNeedsLayout();
}

void LayoutEngine::logDropped(const LayoutConstraint& constraint, const char* reason) const
{
    layoutLog().write(LogType::Error,
        "Dropped the layout constraint " + constraint.description() + ": " + reason);
}

bool LayoutEngine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::ParentChange && &layoutRoot(*m_window) != m_window)
        moveToWindowOf(layoutRoot(*m_window));
    if (watched == m_window && event->type() == QEvent::LayoutDirectionChange)
        followLayoutDirection();
    if (watched != m_window && event->type() == QEvent::ParentChange)
        releaseItemsOutsideWindow();
    // The layout options live in dynamic properties; a changed one is read
    // again at the next solve.
    // A driven widget's frame set from outside the engine's own pass is put
    // back by the next one; a new parent changes what its frame is relative to.
    const bool framesMove = event->type() == QEvent::Move || event->type() == QEvent::Resize
        || event->type() == QEvent::ParentChange;
    if (framesMove && !m_isApplyingFrames && !m_framesDisturbed) {
        if (const ItemState* state = findItem(watched); state && state->isDriven)
            m_framesDisturbed = true;
    }
    if (event->type() == QEvent::DynamicPropertyChange) {
        if (ItemState* state = findItem(watched)) {
            state->options.reset();
            m_isStale = true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LayoutEngine::releaseItemsOutsideWindow()
{
    LayoutConstraints leaving;
    for (auto& [raw, constraint] : m_active) {
        for (const LayoutAnchor* anchor : { &constraint->firstAnchor(), constraint->secondAnchor() ? &*constraint->secondAnchor() : nullptr }) {
            QWidget* owner = anchor ? anchor->item().owningWidget() : nullptr;
            if (owner && &layoutRoot(*owner) != m_window) {
                leaving.push_back(constraint);
                break;
            }
        }
    }
    if (leaving.empty())
        return;
    for (const LayoutConstraintRef& constraint : leaving)
        remove(*constraint);
    setNeedsLayout();
    // Each goes to the engine of its first item's new window; one whose
    // items are now split between windows is logged and dropped there.
    LayoutConstraint::activate(leaving);
}

void LayoutEngine::followLayoutDirection()
{
    // Leading and trailing were resolved when their constraints were added;
    // adding them again resolves them for the new direction.
    LayoutConstraints directional;
    for (auto& [raw, constraint] : m_active) {
        const auto& second = constraint->secondAnchor();
        if (isDirectional(constraint->firstAnchor().attribute()) || (second && isDirectional(second->attribute())))
            directional.push_back(constraint);
    }
    if (directional.empty())
        return;
    for (const LayoutConstraintRef& constraint : directional)
        remove(*constraint);
    activate(directional);
}

void LayoutEngine::moveToWindowOf(QWidget& newWindow)
{
    // This engine goes, and its solver with it: the constraints leave it
    // without being taken out of the tableau one by one. The other engine
    // takes them in the order it always did, since the order in which a
    // solver meets its constraints is what decides between equally good
    // layouts.
    m_window->removeEventFilter(this);
    LayoutConstraints constraints;
    constraints.reserve(m_active.size());
    for (auto& [raw, constraint] : m_active) {
        constraint->m_solverId.reset();
        constraint->m_engine = nullptr;
        constraints.push_back(constraint);
    }
    m_active.clear();
    for (auto& [object, state] : m_items)
        unwatch(*state);
    m_items.clear();
    LayoutEngine::forWidget(newWindow).activate(constraints);
    deleteLater();
}

void LayoutEngine::setNeedsLayout()
{
    m_isStale = true;
    // One pass solves and places the whole engine, so one layout is
    // invalidated: the root's own, else the first shown host's (a hidden
    // host gets no pass). Invalidating each would cost every constant change
    // of an animation frame the square of the window's layouts.
    const std::vector<AnchorLayout*> layouts = AnchorLayout::layoutsIn(*m_window);
    AnchorLayout* chosen = nullptr;
    for (AnchorLayout* layout : layouts) {
        if (layout->parentWidget() == m_window) {
            chosen = layout;
            break;
        }
        if (!chosen && layout->parentWidget()->isVisible())
            chosen = layout;
    }
    if (!chosen && !layouts.empty())
        chosen = layouts.front();
    if (chosen)
        chosen->invalidate();
}

} // namespace Platform
