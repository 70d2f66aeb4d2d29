/*
 * Turns widgets and guides into anchors, and pairs of anchors into constraints. A layout item
 * wraps either kind of object and hands out anchors that name the item and one attribute; the
 * comparison methods pass these to one helper, which builds a shared constraint. Nothing here
 * reaches the solver: a constraint takes effect once it is activated.
 */
#include <Platform/LayoutAnchor.h>

#include <Platform/LayoutConstraint.h>
#include <Platform/LayoutGuide.h>

#include <QWidget>

namespace Platform {

LayoutItem::LayoutItem(QWidget* widget) : m_object(widget) { }
// The flag records which type the object has, since the pointer is held without it and the casts
// below do not check.
LayoutItem::LayoutItem(LayoutGuide* guide) : m_object(guide), m_isGuide(true) { }

QWidget* LayoutItem::widget() const { return m_isGuide ? nullptr : static_cast<QWidget*>(m_object.data()); }
LayoutGuide* LayoutItem::guide() const { return m_isGuide ? static_cast<LayoutGuide*>(m_object.data()) : nullptr; }

// The widget through which a constraint finds its window's engine. A guide is no widget itself, so
// it answers with the one it belongs to. Activation skips a constraint whose first item gives null
// here.
QWidget* LayoutItem::owningWidget() const
{
    if (LayoutGuide* layoutGuide = guide())
        return layoutGuide->owningWidget();
    return widget();
}

XAxisAnchor LayoutItem::leftAnchor() const { return { *this, LayoutAttribute::Left }; }
XAxisAnchor LayoutItem::rightAnchor() const { return { *this, LayoutAttribute::Right }; }
XAxisAnchor LayoutItem::leadingAnchor() const { return { *this, LayoutAttribute::Leading }; }
XAxisAnchor LayoutItem::trailingAnchor() const { return { *this, LayoutAttribute::Trailing }; }
XAxisAnchor LayoutItem::centerXAnchor() const { return { *this, LayoutAttribute::CenterX }; }
YAxisAnchor LayoutItem::topAnchor() const { return { *this, LayoutAttribute::Top }; }
YAxisAnchor LayoutItem::bottomAnchor() const { return { *this, LayoutAttribute::Bottom }; }
YAxisAnchor LayoutItem::centerYAnchor() const { return { *this, LayoutAttribute::CenterY }; }
LayoutDimension LayoutItem::widthAnchor() const { return { *this, LayoutAttribute::Width }; }
LayoutDimension LayoutItem::heightAnchor() const { return { *this, LayoutAttribute::Height }; }

namespace {

// Shared ownership is needed from the start: setActive and animated constants lock a weak
// reference to the constraint, and without an owner it could not be activated.
LayoutConstraintRef make(const LayoutAnchor& first, LayoutRelation relation, std::optional<LayoutAnchor> second,
    double multiplier, double constant)
{
    return std::make_shared<LayoutConstraint>(first, relation, std::move(second), multiplier, constant);
}

} // namespace

// Reads as this = other + constant, so a left anchor equal to another item's right anchor with 8
// sits 8 to the right of it. The parameter type keeps horizontal anchors from being paired with
// vertical ones.
LayoutConstraintRef XAxisAnchor::equalTo(const XAxisAnchor& other, double constant) const { return make(*this, LayoutRelation::Equal, other, 1.0, constant); }
LayoutConstraintRef XAxisAnchor::greaterThanOrEqualTo(const XAxisAnchor& other, double constant) const { return make(*this, LayoutRelation::GreaterThanOrEqual, other, 1.0, constant); }
LayoutConstraintRef XAxisAnchor::lessThanOrEqualTo(const XAxisAnchor& other, double constant) const { return make(*this, LayoutRelation::LessThanOrEqual, other, 1.0, constant); }

LayoutConstraintRef YAxisAnchor::equalTo(const YAxisAnchor& other, double constant) const { return make(*this, LayoutRelation::Equal, other, 1.0, constant); }
LayoutConstraintRef YAxisAnchor::greaterThanOrEqualTo(const YAxisAnchor& other, double constant) const { return make(*this, LayoutRelation::GreaterThanOrEqual, other, 1.0, constant); }
LayoutConstraintRef YAxisAnchor::lessThanOrEqualTo(const YAxisAnchor& other, double constant) const { return make(*this, LayoutRelation::LessThanOrEqual, other, 1.0, constant); }

// Sizes can also be scaled: with a multiplier of 0.5 and a constant of 10, an other of 200 gives
// 110.
LayoutConstraintRef LayoutDimension::equalTo(const LayoutDimension& other, double multiplier, double constant) const { return make(*this, LayoutRelation::Equal, other, multiplier, constant); }
LayoutConstraintRef LayoutDimension::greaterThanOrEqualTo(const LayoutDimension& other, double multiplier, double constant) const { return make(*this, LayoutRelation::GreaterThanOrEqual, other, multiplier, constant); }
LayoutConstraintRef LayoutDimension::lessThanOrEqualTo(const LayoutDimension& other, double multiplier, double constant) const { return make(*this, LayoutRelation::LessThanOrEqual, other, multiplier, constant); }
// With no second anchor the size is compared with the constant alone, and the multiplier of 0 has
// nothing to scale.
LayoutConstraintRef LayoutDimension::equalToConstant(double constant) const { return make(*this, LayoutRelation::Equal, std::nullopt, 0.0, constant); }
LayoutConstraintRef LayoutDimension::greaterThanOrEqualToConstant(double constant) const { return make(*this, LayoutRelation::GreaterThanOrEqual, std::nullopt, 0.0, constant); }
LayoutConstraintRef LayoutDimension::lessThanOrEqualToConstant(double constant) const { return make(*this, LayoutRelation::LessThanOrEqual, std::nullopt, 0.0, constant); }

} // namespace Platform
