#pragma once

#include <TolvanUI/Animation.h>
#include <TolvanUI/Easing.h>
#include <TolvanUI/Interpolatable.h>

#include <Platform/MediaTime.h>

#include <functional>
#include <utility>

namespace TolvanUI {

// An animation of a value from `from` to `to` over `duration` seconds,
// counted from `startTime`: the media time when it was made, not when it is
// added to an animator, so one added later starts part-way. Every field can
// be changed afterwards; `easing` starts as cubicEaseInOut and
// `onCompletion` is never empty. A plain value; main thread only.
template <Interpolatable Value>
struct BasicAnimation {
    BasicAnimation(Value start, Value end, double seconds, std::function<void(const Value&)> update,
        std::function<void(bool finished)> completion = {})
        : from(std::move(start))
        , to(std::move(end))
        , duration(seconds)
        , startTime(Platform::currentMediaTime())
        , easing(cubicEaseInOut)
        , onCompletion(completion ? std::move(completion) : [](bool) {})
        , onUpdate(std::move(update))
    {
    }

    Value from;
    Value to;
    double duration;
    double startTime;
    std::function<double(double)> easing;
    std::function<void(bool finished)> onCompletion;
    std::function<void(const Value&)> onUpdate;
};

// A BasicAnimation behind the Animation interface, as an animator holds it.
template <Interpolatable Value>
class BasicAnimationEntry final : public Animation {
public:
    explicit BasicAnimationEntry(BasicAnimation<Value> animation)
        : m_animation(std::move(animation))
    {
    }

    const BasicAnimation<Value>& animation() const { return m_animation; }

    // Animation
    double duration() const override { return m_animation.duration; }
    double startTime() const override { return m_animation.startTime; }
    double easedProgress(double linearProgress) const override { return m_animation.easing(linearProgress); }
    void update(double eased) override
    {
        if (!m_animation.onUpdate)
            return;
        if (eased <= 0.0)
            m_animation.onUpdate(m_animation.from);
        else if (eased >= 1.0)
            m_animation.onUpdate(m_animation.to);
        else
            m_animation.onUpdate(interpolated(m_animation.from, m_animation.to, eased));
    }
    void complete(bool finished) override { m_animation.onCompletion(finished); }

private:
    BasicAnimation<Value> m_animation;
};

} // namespace TolvanUI
