#include <Platform/LayoutConstraint.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>
#include <Platform/LayoutEngine.h>
#include <Platform/LayoutGuide.h>

#include <QWidget>

#include <cstdint>
#include <map>
#include <string>

namespace Platform {

namespace {

const char* attributeName(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left: return "left";
    case LayoutAttribute::Right: return "right";
    case LayoutAttribute::Top: return "top";
    case LayoutAttribute::Bottom: return "bottom";
    case LayoutAttribute::Leading: return "leading";
    case LayoutAttribute::Trailing: return "trailing";
    case LayoutAttribute::Width: return "width";
    case LayoutAttribute::Height: return "height";
    case LayoutAttribute::CenterX: return "centerX";
    case LayoutAttribute::CenterY: return "centerY";
    }
    return "?";
}

std::string anchorName(const LayoutAnchor& anchor)
{
    std::string name = "(gone)";
    if (const QObject* object = anchor.item().object()) {
        name = object->metaObject()->className();
        if (!object->objectName().isEmpty())
            name += "#" + object->objectName().toStdString();
    }
    return name + "." + attributeName(anchor.attribute());
}

// The engine that takes a constraint: the window of its first item's widget.
LayoutEngine* engineFor(const LayoutConstraint& constraint)
{
    QWidget* owner = constraint.firstAnchor().item().owningWidget();
    return owner ? &LayoutEngine::forWidget(*owner) : nullptr;
}

} // namespace

LayoutConstraint::LayoutConstraint(LayoutAnchor first, LayoutRelation relation, std::optional<LayoutAnchor> second,
    double multiplier, double constant)
    : m_first(std::move(first))
    , m_relation(relation)
    , m_second(std::move(second))
    , m_multiplier(multiplier)
    , m_constant(constant)
    , m_presentedConstant(constant)
{
}

LayoutConstraint::~LayoutConstraint() = default;

void LayoutConstraint::activate(const LayoutConstraints& constraints)
{
    std::map<LayoutEngine*, LayoutConstraints> batches;
    for (const LayoutConstraintRef& constraint : constraints) {
        if (!constraint || constraint->isActive())
            continue;
        if (LayoutEngine* engine = engineFor(*constraint))
            batches[engine].push_back(constraint);
    }
    for (auto& [engine, batch] : batches)
        engine->activate(batch);
}

void LayoutConstraint::deactivate(const LayoutConstraints& constraints)
{
    std::map<LayoutEngine*, LayoutConstraints> batches;
    for (const LayoutConstraintRef& constraint : constraints) {
        if (constraint && constraint->m_engine)
            batches[constraint->m_engine.data()].push_back(constraint);
    }
    for (auto& [engine, batch] : batches)
        engine->deactivate(batch);
}

void LayoutConstraint::setConstant(double constant)
{
    m_constant = constant;
    // The animation is keyed on the first item, which stays the same when
    // the constraint moves to another window's engine, and holds the
    // constraint weakly: a released constraint ends its animation's effect.
    QObject* owner = m_first.item().object();
    const std::weak_ptr<LayoutConstraint> weak = weak_from_this();
    if (!owner || weak.expired()) {
        present(constant, Placement::onNextPass);
        return;
    }
    const std::string key = "constant@" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    auto set = [&](Placement placement) {
        setAnimatedValue<double>(*owner, key, m_presentedConstant, constant, [weak, placement](const double& value) {
            if (const LayoutConstraintRef self = weak.lock())
                self->present(value, placement);
        });
    };
    const AnimationContext* context = AnimationContext::current();
    if (isActive() && context && context->animatesChanges())
        set(Placement::now);
    else // at once, replacing a running animation; an inactive constraint shows nothing to animate
        AnimationContext::runWithoutAnimation([&] { set(Placement::onNextPass); });
}

void LayoutConstraint::present(double constant, Placement placement)
{
    if (!m_engine || !isActive()) {
        m_presentedConstant = constant;
        return;
    }
    m_engine->setConstant(*this, constant);
    // An animation's frame shows at once rather than on Qt's next layout
    // pass, so every frame of the display link moves the widgets.
    if (placement == Placement::now && m_engine) {
        m_engine->solve();
        m_engine->applyFrames();
    }
}

void LayoutConstraint::setPriority(LayoutPriority priority)
{
    if (m_engine && isActive())
        m_engine->setPriority(*this, priority);
    else
        m_priority = clampedLayoutPriority(priority);
}

void LayoutConstraint::setActive(bool active)
{
    // The engine keeps active constraints alive through their shared owner;
    // a constraint that has none cannot be activated.
    LayoutConstraintRef self = weak_from_this().lock();
    if (!self || active == isActive())
        return;
    if (active)
        activate({ self });
    else
        deactivate({ self });
}

std::string LayoutConstraint::description() const
{
    const char* relation = m_relation == LayoutRelation::Equal ? " == " : (m_relation == LayoutRelation::LessThanOrEqual ? " <= " : " >= ");
    std::string text = anchorName(m_first) + relation;
    if (m_second)
        text += anchorName(*m_second) + " * " + std::to_string(m_multiplier) + " + ";
    text += std::to_string(m_presentedConstant) + " @" + std::to_string(m_priority);
    return text;
}

LayoutConstraintRef withPriority(LayoutConstraintRef constraint, LayoutPriority priority)
{
    if (constraint)
        constraint->setPriority(priority);
    return constraint;
}

} // namespace Platform
