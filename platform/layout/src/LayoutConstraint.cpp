#include <Platform/LayoutConstraint.h>

#include <Platform/LayoutEngine.h>
#include <Platform/LayoutGuide.h>

#include <QWidget>

#include <map>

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
    if (m_engine && isActive())
        m_engine->setConstant(*this, constant);
    else
        m_constant = constant;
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
    text += std::to_string(m_constant) + " @" + std::to_string(m_priority);
    return text;
}

LayoutConstraintRef withPriority(LayoutConstraintRef constraint, LayoutPriority priority)
{
    if (constraint)
        constraint->setPriority(priority);
    return constraint;
}

} // namespace Platform
