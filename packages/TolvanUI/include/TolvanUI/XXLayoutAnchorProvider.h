#pragma once

#include <TolvanUI/DirectionalEdgeInsets.h>
#include <TolvanUI/LayoutBuilder.h>

#include <Platform/LayoutAnchor.h>

class QWidget;

namespace TolvanUI {

// The anchors a widget and a layout guide share, and the pinning operations
// written once over them. Every operation returns new, inactive constraints
// in the order documented; the caller activates them (activate(),
// addSubviews()). Offsets are in Qt's y-down coordinates: a positive y moves
// the receiver down. A weak view of its item; main thread only.
class XXLayoutAnchorProvider {
public:
    XXLayoutAnchorProvider(QWidget* view) : m_item(view) { }
    XXLayoutAnchorProvider(Platform::LayoutGuide* guide) : m_item(guide) { }

    const Platform::LayoutItem& item() const { return m_item; }

    Platform::YAxisAnchor topAnchor() const { return m_item.topAnchor(); }
    Platform::YAxisAnchor bottomAnchor() const { return m_item.bottomAnchor(); }
    Platform::XAxisAnchor leadingAnchor() const { return m_item.leadingAnchor(); }
    Platform::XAxisAnchor trailingAnchor() const { return m_item.trailingAnchor(); }
    Platform::XAxisAnchor centerXAnchor() const { return m_item.centerXAnchor(); }
    Platform::YAxisAnchor centerYAnchor() const { return m_item.centerYAnchor(); }
    Platform::LayoutDimension widthAnchor() const { return m_item.widthAnchor(); }
    Platform::LayoutDimension heightAnchor() const { return m_item.heightAnchor(); }

    // top, leading, bottom, trailing; positive insets always point inwards.
    LayoutConstraints pinEdges(const XXLayoutAnchorProvider& other,
        DirectionalEdgeInsets insets = DirectionalEdgeInsets::zeroInsets()) const;
    // leading, trailing.
    LayoutConstraints pinHorizontalEdges(const XXLayoutAnchorProvider& other, double inset) const;
    // top, bottom.
    LayoutConstraints pinVerticalEdges(const XXLayoutAnchorProvider& other, double inset) const;
    // centerX, centerY.
    LayoutConstraints center(const XXLayoutAnchorProvider& other, double xOffset = 0.0, double yOffset = 0.0) const;
    // width = width, height = height.
    LayoutConstraints size(double width, double height) const;
    // width ≥ width, height ≥ height.
    LayoutConstraints minimumSize(double width, double height) const;

private:
    Platform::LayoutItem m_item;
};

} // namespace TolvanUI
