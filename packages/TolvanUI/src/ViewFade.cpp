/*
 * Shows or hides a view with a fade. A view being hidden stays shown until its fade ends, and the
 * completion then hides it.
 */
#include <TolvanUI/ViewFade.h>

#include <TolvanUI/MediaTimingFunction.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>
#include <Platform/MainThreadCheck.h>

#include <QPointer>
#include <QWidget>

namespace TolvanUI {

namespace {

constexpr double kFadeDuration = 0.25;

// Counts a view's fades, so that a fade's completion can tell whether a later
// one took over.
constexpr const char* kFadeProperty = "_tolvan_fade";

// A child that was merely never shown is also hidden to Qt, but will appear with its parent, so it
// does not count here.
bool isExplicitlyHidden(const QWidget& view)
{
    return view.isHidden() && (view.isWindow() || view.testAttribute(Qt::WA_WState_ExplicitShowHide));
}

quint64 beginFade(QWidget& view)
{
    // A missing property reads as 0, so the first fade is 1.
    const quint64 fade = view.property(kFadeProperty).toULongLong() + 1;
    view.setProperty(kFadeProperty, fade);
    return fade;
}

} // namespace

void setHidden(QWidget& view, bool hidden, Animated animated)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (isExplicitlyHidden(view) == hidden)
        return;
    const quint64 fade = beginFade(view);
    if (!hidden) {
        // Made transparent before it is shown, so that it does not flash at full opacity.
        Platform::AnimationContext::runWithoutAnimation([&] { Platform::setAlpha(view, 0.0); });
        view.setHidden(false);
    }
    QPointer<QWidget> guarded(&view);
    animate(
        kFadeDuration, MediaTimingFunction::easeOut(), animated,
        [&] { Platform::setAlpha(view, hidden ? 0.0 : 1.0); },
        [guarded, hidden, fade] {
            // The view may be gone by now, or a hide may have begun during this fade-in: fade 1
            // then finds 2 and leaves the view alone.
            if (guarded && guarded->property(kFadeProperty).toULongLong() == fade)
                guarded->setHidden(hidden);
        });
}

void setVisible(QWidget& view, bool visible, Animated animated)
{
    setHidden(view, !visible, animated);
}

} // namespace TolvanUI
