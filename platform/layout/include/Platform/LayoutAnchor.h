#pragma once

#include <QPointer>

#include <memory>
#include <vector>

class QObject;
class QWidget;

namespace Platform {

class LayoutConstraint;
class LayoutGuide;
using LayoutConstraintRef = std::shared_ptr<LayoutConstraint>;
using LayoutConstraints = std::vector<LayoutConstraintRef>;

enum class LayoutAttribute { Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

class XAxisAnchor;
class YAxisAnchor;
class LayoutDimension;

// What constraints are written between: a widget or a layout guide. A weak
// reference: it turns null when the object is destroyed.
class LayoutItem {
public:
    LayoutItem(QWidget* widget);
    LayoutItem(LayoutGuide* guide);

    QObject* object() const { return m_object.data(); }
    QWidget* widget() const;
    LayoutGuide* guide() const;
    // The widget itself, or the widget that owns the guide.
    QWidget* owningWidget() const;

    XAxisAnchor leftAnchor() const;
    XAxisAnchor rightAnchor() const;
    XAxisAnchor leadingAnchor() const;
    XAxisAnchor trailingAnchor() const;
    XAxisAnchor centerXAnchor() const;
    YAxisAnchor topAnchor() const;
    YAxisAnchor bottomAnchor() const;
    YAxisAnchor centerYAnchor() const;
    LayoutDimension widthAnchor() const;
    LayoutDimension heightAnchor() const;

    bool operator==(const LayoutItem& other) const { return m_object == other.m_object; }

private:
    QPointer<QObject> m_object;
    bool m_isGuide { false };
};

// One attribute of one item. The typed anchors below only relate anchors of
// the same axis, so a top cannot be set equal to a leading edge.
class LayoutAnchor {
public:
    LayoutAnchor(LayoutItem item, LayoutAttribute attribute) : m_item(std::move(item)), m_attribute(attribute) { }

    const LayoutItem& item() const { return m_item; }
    LayoutAttribute attribute() const { return m_attribute; }

    bool operator==(const LayoutAnchor&) const = default;

private:
    LayoutItem m_item;
    LayoutAttribute m_attribute;
};

// Constraints come back inactive; activate them in a batch
// (LayoutConstraint::activate).
class XAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    LayoutConstraintRef equalTo(const XAxisAnchor& other, double constant = 0.0) const;
    LayoutConstraintRef greaterThanOrEqualTo(const XAxisAnchor& other, double constant = 0.0) const;
    LayoutConstraintRef lessThanOrEqualTo(const XAxisAnchor& other, double constant = 0.0) const;
};

class YAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    LayoutConstraintRef equalTo(const YAxisAnchor& other, double constant = 0.0) const;
    LayoutConstraintRef greaterThanOrEqualTo(const YAxisAnchor& other, double constant = 0.0) const;
    LayoutConstraintRef lessThanOrEqualTo(const YAxisAnchor& other, double constant = 0.0) const;
};

class LayoutDimension : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    LayoutConstraintRef equalTo(const LayoutDimension& other, double multiplier = 1.0, double constant = 0.0) const;
    LayoutConstraintRef greaterThanOrEqualTo(const LayoutDimension& other, double multiplier = 1.0, double constant = 0.0) const;
    LayoutConstraintRef lessThanOrEqualTo(const LayoutDimension& other, double multiplier = 1.0, double constant = 0.0) const;
    LayoutConstraintRef equalToConstant(double constant) const;
    LayoutConstraintRef greaterThanOrEqualToConstant(double constant) const;
    LayoutConstraintRef lessThanOrEqualToConstant(double constant) const;
};

} // namespace Platform
