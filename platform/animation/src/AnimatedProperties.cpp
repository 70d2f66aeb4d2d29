/*
 * Turns each property change into a step function over progress and hands it to the shared
 * PropertyAnimator under the object and a key. A setter reads the present value first, so a change
 * made during an animation starts from what is on screen. The steps hold a QPointer and do nothing
 * once the widget is gone. Alpha also needs an opacity effect, which is made on demand while
 * stepping and taken away at the end.
 */
#include <Platform/AnimatedProperties.h>

#include <Platform/SystemLog.h>

#include "PropertyAnimator.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

// Marks the opacity effects this layer made, which it may also remove.
constexpr const char* kOwnEffectProperty = "_tolvan_alpha_effect";

// NaN needs its own case because std::clamp would pass it through: 1.7 gives 1, -0.2 gives 0 and
// NaN gives 1.
double clampedUnit(double value)
{
    return std::isnan(value) ? 1.0 : std::clamp(value, 0.0, 1.0);
}

QGraphicsOpacityEffect* opacityEffect(const QWidget& widget)
{
    // Null means either no effect or one of another kind; applyAlpha tells the two apart.
    return qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
}

void applyAlpha(QWidget& widget, double value)
{
    auto* effect = opacityEffect(widget);
    if (!effect) {
        if (widget.graphicsEffect()) {
            static const SystemLogger logger("app.tolvan.Tolvan", "Animation");
            logger.write(LogType::Error, "A widget with a graphics effect of another kind cannot change its alpha");
            return;
        }
        // Fading from 1 to 0.5 starts with a step at 1, which needs no effect yet.
        if (value >= 1.0)
            return;
        effect = new QGraphicsOpacityEffect(&widget);
        effect->setProperty(kOwnEffectProperty, true);
        widget.setGraphicsEffect(effect);
    }
    // A curve that overshoots can leave the range: 0 to 1 at progress 1.1 gives 1.1, which is
    // stored as 1.
    effect->setOpacity(clampedUnit(value));
}

// Passing null deletes the effect, so only one carrying the mark is removed. It runs at the end of
// the change, not in a step, so an overshoot that touches 1 midway keeps its effect.
void removeOpaqueEffect(QWidget& widget)
{
    const auto* effect = opacityEffect(widget);
    if (effect && effect->opacity() >= 1.0 && effect->property(kOwnEffectProperty).toBool())
        widget.setGraphicsEffect(nullptr);
}

} // namespace

namespace Detail {

void setAnimatedProgress(QObject& owner, std::string_view key, std::function<void(double progress)> step,
    std::function<void()> reachedEnd)
{
    PropertyAnimator::shared().set(owner, key, std::move(step), std::move(reachedEnd));
}

} // namespace Detail

void setFrame(QWidget& widget, const QRect& frame)
{
    QPointer<QWidget> guarded(&widget);
    const QRect from = widget.geometry();
    Detail::setAnimatedProgress(widget, kFrameKey,
        [guarded, from, frame](double progress) {
            if (guarded)
                guarded->setGeometry(interpolated(from, frame, progress));
        },
        {});
}

double alpha(const QWidget& widget)
{
    const auto* effect = opacityEffect(widget);
    return effect ? effect->opacity() : 1.0;
}

void setAlpha(QWidget& widget, double value)
{
    QPointer<QWidget> guarded(&widget);
    const double from = alpha(widget);
    const double to = clampedUnit(value);
    Detail::setAnimatedProgress(widget, kAlphaKey,
        [guarded, from, to](double progress) {
            if (guarded)
                applyAlpha(*guarded, progress == 1.0 ? to : interpolated(from, to, progress));
        },
        [guarded] {
            if (guarded)
                removeOpaqueEffect(*guarded);
        });
}

void setWindowOpacity(QWidget& window, double opacity)
{
    QPointer<QWidget> guarded(&window);
    const double from = window.windowOpacity();
    const double to = clampedUnit(opacity);
    Detail::setAnimatedProgress(window, kWindowOpacityKey,
        [guarded, from, to](double progress) {
            // Clamped again because interpolation may overshoot even between two clamped ends.
            if (guarded)
                guarded->setWindowOpacity(clampedUnit(progress == 1.0 ? to : interpolated(from, to, progress)));
        },
        {});
}

bool isAnimating(const QObject& owner, std::string_view key)
{
    return PropertyAnimator::shared().isAnimating(owner, key);
}

} // namespace Platform
