/*
 * Runs keyed animations from one display link: each tick steps a snapshot of the table, then
 * completes and removes those whose time is up. Adding does not start the clock; start() does, and
 * only when the table holds something. Completions and updates are outside code that may change
 * the table or destroy the animator, so methods hold a weak reference to m_alive and stop touching
 * members once it expires.
 */
#include <TolvanUI/Animator.h>

#include <TolvanUI/DisplayLink.h>

#include <Platform/MainThreadCheck.h>

#include <algorithm>
#include <vector>

namespace TolvanUI {

struct Animator::Entry {
    QString key;
    std::shared_ptr<Animation> animation;
    bool completed { false };
};

Animator::Animator()
    : m_alive(std::make_shared<bool>(true))
{
}

// Destroying the table calls no completion.
Animator::~Animator() = default;

const Animation* Animator::animation(const QString& key) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto found = m_animations.find(key);
    return found == m_animations.end() ? nullptr : found->second->animation.get();
}

void Animator::add(std::shared_ptr<Animation> animation, const QString& key)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!animation)
        return;
    // The old animation's completion may store another under the same key;
    // that one is removed and completed too, so none is lost without ending.
    const std::weak_ptr<bool> alive = m_alive;
    while (m_animations.contains(key)) {
        removeAnimation(key);
        if (alive.expired())
            return;
    }
    m_animations.emplace(key, std::make_shared<Entry>(Entry { key, std::move(animation) }));
}

std::shared_ptr<Animation> Animator::removeAnimation(const QString& key)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto found = m_animations.find(key);
    if (found == m_animations.end())
        return nullptr;
    // Keeps the entry alive past the erase. The key is already free when the completion runs, so
    // it may add a new animation under it.
    const auto entry = found->second;
    m_animations.erase(found);
    complete(*entry, false);
    return entry->animation;
}

void Animator::removeAllAnimations()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The keys are copied because a completion may change the table during the loop. An animation
    // it adds under a key not still to be visited stays.
    std::vector<QString> keys;
    keys.reserve(m_animations.size());
    for (const auto& [key, entry] : m_animations)
        keys.push_back(key);
    const std::weak_ptr<bool> alive = m_alive;
    for (const auto& key : keys) {
        removeAnimation(key);
        if (alive.expired())
            return;
    }
}

void Animator::start()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_animations.empty())
        return;
    if (!m_clock) {
        auto link = DisplayLink::make();
        if (!link)
            return;
        link->setTick([this, alive = std::weak_ptr<bool>(m_alive)](double time) {
            if (!alive.expired())
                tick(time);
        });
        m_clock = std::move(link);
    }
    if (!m_clock->isRunning())
        m_clock->start();
}

void Animator::stop()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_clock && m_clock->isRunning())
        m_clock->stop();
}

bool Animator::isRunning() const
{
    return m_clock && m_clock->isRunning();
}

bool Animator::complete(Entry& entry, bool finished)
{
    // Marked before the call, so a completion that removes its own key is not called again. An
    // animation removed during a tick also comes here twice. False means that the completion
    // destroyed the animator.
    if (std::exchange(entry.completed, true))
        return true;
    const std::weak_ptr<bool> alive = m_alive;
    entry.animation->complete(finished);
    return !alive.expired();
}

void Animator::tick(double time)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Callbacks may change the live table: an animation they remove or
    // replace is still stepped in this tick, one they add waits for the next.
    std::vector<std::shared_ptr<Entry>> snapshot;
    snapshot.reserve(m_animations.size());
    for (const auto& [key, entry] : m_animations)
        snapshot.push_back(entry);

    const std::weak_ptr<bool> alive = m_alive;
    for (const auto& entry : snapshot) {
        Animation& animation = *entry->animation;
        // Started at 10 with duration 2, time 10.5 gives 0.25. Past the end it is held at 1, also
        // for a zero duration, where the division gives infinity.
        double linear = std::min((time - animation.startTime()) / animation.duration(), 1.0);
        if (!(linear >= 0.0))
            linear = 0.0; // before the start, or zero elapsed over zero duration
        animation.update(animation.easedProgress(linear));
        if (alive.expired())
            return;
        if (animation.startTime() + animation.duration() > time)
            continue;
        if (!complete(*entry, true))
            return;
        // The completion may have removed this entry or put another under its key; only the entry
        // that just ended is erased.
        const auto live = m_animations.find(entry->key);
        if (live != m_animations.end() && live->second == entry)
            m_animations.erase(live);
    }
    // Removing animations leaves the clock running, so the tick after the last removal stops it
    // here.
    if (m_animations.empty())
        stop();
}

} // namespace TolvanUI
