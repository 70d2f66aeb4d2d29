#pragma once

#include <Platform/Interpolation.h>

#include <QRect>

#include <functional>
#include <string_view>

class QObject;
class QWidget;

namespace Platform {

// Animatable properties. Set inside an animation group that allows implicit
// animation and lasts longer than zero (AnimationContext), a property moves
// from its present value to the new one along the group's curve, on the
// display link, and holds the group's completion until it ends. Set anywhere
// else it takes the new value at once. Either way a newer value replaces the
// property's running animation, which then counts as ended for its group.
// An object destroyed while animating ends its animations without another
// step. Main thread only.

// The keys under which the widget properties below animate; keyed values of
// other kinds take keys of their own.
inline constexpr std::string_view kFrameKey = "frame";
inline constexpr std::string_view kAlphaKey = "alpha";
inline constexpr std::string_view kWindowOpacityKey = "windowOpacity";

// The widget's geometry in its parent.
void setFrame(QWidget& widget, const QRect& frame);

// A widget's alpha lives in one QGraphicsOpacityEffect of its own, made when
// alpha first drops below 1 and removed when alpha comes back to 1, so an
// opaque widget paints directly again. Values are clamped to 0…1. A widget
// that already holds a graphics effect of another kind keeps it and cannot
// fade; the attempt is logged and alpha stays 1.
double alpha(const QWidget& widget);
void setAlpha(QWidget& widget, double alpha);

// A top-level window's opacity (needs a compositor to show), clamped to 0…1.
void setWindowOpacity(QWidget& window, double opacity);

namespace Detail {
void setAnimatedProgress(QObject& owner, std::string_view key, std::function<void(double progress)> step,
    std::function<void()> reachedEnd);
} // namespace Detail

// Any value with an `interpolated` (Interpolation.h), applied by `apply`
// under (owner, key): a constraint's constant, a layer's colour. `from` is
// where an animation starts, normally the value last applied; `apply` gets
// exactly `to` at the end. `apply` must not outlive what it writes to: the
// owner's destruction stops it.
template <class Value>
void setAnimatedValue(QObject& owner, std::string_view key, const Value& from, const Value& to,
    std::function<void(const Value&)> apply)
{
    Detail::setAnimatedProgress(owner, key,
        [from, to, apply = std::move(apply)](double progress) {
            apply(progress == 1.0 ? to : interpolated(from, to, progress));
        },
        {});
}

// Whether (owner, key) has an animation running.
bool isAnimating(const QObject& owner, std::string_view key);

} // namespace Platform
