/*
 * Keeps the list of running property animations and steps them from one display link. set() either
 * applies a value at once or records an animation holding its group; each frame then reaches
 * tick(), which steps every live entry, ends the finished ones and lets go of their groups. Groups
 * that only wait for a frame sit in a second list, and the link stops when both lists are empty.
 * Callbacks may call back into set(), so the loops work on copies and check the ended flag. If no
 * link can be made, both lists are drained on the spot.
 */
#include "PropertyAnimator.h"

#include "AnimationGroup.h"

#include <Platform/AnimationContext.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/MediaTime.h>
#include <Platform/SystemLog.h>

#include <QCoreApplication>

#include <algorithm>

namespace Platform {

namespace {

std::unique_ptr<PropertyAnimator>& sharedStorage()
{
    static std::unique_ptr<PropertyAnimator> animator;
    return animator;
}

const SystemLogger& logger()
{
    static const SystemLogger logger("app.tolvan.Tolvan", "Animation");
    return logger;
}

} // namespace

PropertyAnimator::PropertyAnimator() = default;
PropertyAnimator::~PropertyAnimator() = default;

PropertyAnimator& PropertyAnimator::shared()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto& animator = sharedStorage();
    // resetShared() lets the animator be made more than once, while the static flag adds the exit
    // routine a single time; that routine resets whatever the storage then holds.
    if (!animator) {
        animator = std::make_unique<PropertyAnimator>();
        // Its timer goes while the application object still exists.
        static const bool cleanupAdded = [] {
            qAddPostRoutine([] { sharedStorage().reset(); });
            return true;
        }();
        static_cast<void>(cleanupAdded);
    }
    return *animator;
}

void PropertyAnimator::resetShared()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    sharedStorage().reset();
}

void PropertyAnimator::set(QObject& owner, std::string_view key, Step step, std::function<void()> reachedEnd)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // This comes before the check below, since an older animation left running would overwrite a
    // value applied at once on its next frame.
    cancel(owner, key);
    const AnimationContext* context = AnimationContext::current();
    if (!context || !context->group() || !context->animatesChanges()) {
        step(1.0);
        if (reachedEnd)
            reachedEnd();
        return;
    }
    auto animation = std::make_shared<Animation>();
    animation->owner = &owner;
    animation->key = std::string(key);
    animation->startTime = currentMediaTime();
    animation->duration = context->duration();
    animation->timing = context->timingFunction();
    animation->step = std::move(step);
    animation->reachedEnd = std::move(reachedEnd);
    animation->group = context->group();
    // This hold keeps the group from completing. It is given back once, by end() or, if the
    // animation is replaced, through m_frameHolds.
    animation->group->hold();
    m_animations.push_back(std::move(animation));
    if (!ensureRunning())
        endEverythingNow();
}

bool PropertyAnimator::isAnimating(const QObject& owner, std::string_view key) const
{
    return std::any_of(m_animations.begin(), m_animations.end(), [&](const auto& animation) {
        return animation->owner == &owner && animation->key == key;
    });
}

// Takes over a hold the group already has; it adds none of its own.
void PropertyAnimator::releaseOnNextFrame(std::shared_ptr<AnimationGroup> group)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_frameHolds.push_back(std::move(group));
    if (!ensureRunning())
        endEverythingNow();
}

void PropertyAnimator::cancel(const QObject& owner, std::string_view key)
{
    const auto found = std::find_if(m_animations.begin(), m_animations.end(), [&](const auto& animation) {
        return animation->owner == &owner && animation->key == key;
    });
    if (found == m_animations.end())
        return;
    // The replaced animation's group learns of it on the next frame, so that
    // no completion runs inside the setter that replaced it.
    auto animation = *found;
    animation->ended = true;
    m_animations.erase(found);
    releaseOnNextFrame(std::move(animation->group));
}

void PropertyAnimator::tick(double now)
{
    // Taken out before any callback runs, so a hold added during this frame waits for the next
    // one.
    auto holds = std::exchange(m_frameHolds, {});
    // Callbacks may add or erase entries, which would invalidate iterators into m_animations. An
    // animation added during this frame gets its first step on the next.
    const auto snapshot = m_animations;
    for (const auto& animation : snapshot) {
        if (animation->ended)
            continue; // replaced by a callback earlier in this frame
        if (!animation->owner) {
            end(animation, Ending::cut);
            continue;
        }
        double progress = 1.0;
        // Started at 1000.0 with a duration of 2, a frame at 1000.5 gives 0.25. The clamp covers a
        // late last frame and a clock set back before the start.
        if (animation->duration > 0.0)
            progress = std::clamp((now - animation->startTime) / animation->duration, 0.0, 1.0);
        animation->step(progress >= 1.0 ? 1.0 : animation->timing.valueAt(progress));
        // The step may have replaced this very animation; it is then already out of the list, and
        // end() must find it there.
        if (progress >= 1.0 && !animation->ended)
            end(animation, Ending::reached);
    }
    for (const auto& group : holds)
        AnimationGroup::release(group);
    // Checked after the releases, because a completion may have started new animations that need
    // the link running.
    if (m_animations.empty() && m_frameHolds.empty() && m_link)
        m_link->stop();
}

void PropertyAnimator::end(const std::shared_ptr<Animation>& animation, Ending ending)
{
    // Marked and removed before the callbacks run, so isAnimating() is already false in them. The
    // group is released last, so its completion sees what reachedEnd did.
    animation->ended = true;
    m_animations.erase(std::find(m_animations.begin(), m_animations.end(), animation));
    if (ending == Ending::reached && animation->reachedEnd)
        animation->reachedEnd();
    AnimationGroup::release(animation->group);
}

bool PropertyAnimator::ensureRunning()
{
    if (!m_link) {
        m_link = makeDisplayLink();
        if (!m_link) {
            // Logged once per animator, though each later call tries again to make a link.
            if (!std::exchange(m_reportedNoLink, true))
                logger().write(LogType::Error, "No frame clock can run; animations end at once");
            return false;
        }
        m_link->setFrameHandler([this](double now) { tick(now); });
    }
    if (!m_link->isRunning())
        m_link->start();
    return true;
}

void PropertyAnimator::endEverythingNow()
{
    // Stepping each to its end and completing its group may add more; take
    // turns until nothing is left.
    while (!m_animations.empty() || !m_frameHolds.empty()) {
        auto holds = std::exchange(m_frameHolds, {});
        const auto animations = m_animations;
        for (const auto& animation : animations) {
            if (animation->ended)
                continue;
            if (animation->owner)
                animation->step(1.0);
            end(animation, animation->owner ? Ending::reached : Ending::cut);
        }
        // Released after the animations, in the same order as in tick().
        for (const auto& group : holds)
            AnimationGroup::release(group);
    }
}

} // namespace Platform
