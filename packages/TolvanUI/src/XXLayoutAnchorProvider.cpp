/*
 * Builds lists of layout constraints that tie this provider's anchors to another's or to
 * constants. The methods change nothing themselves and hand the constraints back to the caller.
 * Insets count inward, which is why the bottom and trailing constants are negated.
 */
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/LayoutConstraint.h>

namespace TolvanUI {

// With insets of 10 against an area running from 0 to 100, the top lands at 10 and the bottom at
// 90, leaving a height of 80. A negative inset makes this area larger than the other.
LayoutConstraints XXLayoutAnchorProvider::pinEdges(const XXLayoutAnchorProvider& other, DirectionalEdgeInsets insets) const
{
    return {
        topAnchor().equalTo(other.topAnchor(), insets.top),
        leadingAnchor().equalTo(other.leadingAnchor(), insets.leading),
        bottomAnchor().equalTo(other.bottomAnchor(), -insets.bottom),
        trailingAnchor().equalTo(other.trailingAnchor(), -insets.trailing),
    };
}

LayoutConstraints XXLayoutAnchorProvider::pinHorizontalEdges(const XXLayoutAnchorProvider& other, double inset) const
{
    return {
        leadingAnchor().equalTo(other.leadingAnchor(), inset),
        trailingAnchor().equalTo(other.trailingAnchor(), -inset),
    };
}

LayoutConstraints XXLayoutAnchorProvider::pinVerticalEdges(const XXLayoutAnchorProvider& other, double inset) const
{
    return {
        topAnchor().equalTo(other.topAnchor(), inset),
        bottomAnchor().equalTo(other.bottomAnchor(), -inset),
    };
}

// Offsets are added with their sign unchanged on both axes, unlike the insets above.
LayoutConstraints XXLayoutAnchorProvider::center(const XXLayoutAnchorProvider& other, double xOffset, double yOffset) const
{
    return {
        centerXAnchor().equalTo(other.centerXAnchor(), xOffset),
        centerYAnchor().equalTo(other.centerYAnchor(), yOffset),
    };
}

LayoutConstraints XXLayoutAnchorProvider::size(double width, double height) const
{
    return { widthAnchor().equalToConstant(width), heightAnchor().equalToConstant(height) };
}

LayoutConstraints XXLayoutAnchorProvider::minimumSize(double width, double height) const
{
    return { widthAnchor().greaterThanOrEqualToConstant(width), heightAnchor().greaterThanOrEqualToConstant(height) };
}

} // namespace TolvanUI
