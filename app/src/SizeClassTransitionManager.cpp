/*
 * Moves a set of cards from one size class to another by handing them a shared progress that runs
 * from 0 to 1. The animator is created on first use, and transitions are added under one fixed
 * key.
 */
#include <TolvanApp/SizeClassTransitionManager.h>

#include <TolvanUI/Animator.h>

#include <Platform/MainThreadCheck.h>

namespace Tolvan {

SizeClassTransitionManager::SizeClassTransitionManager(Transitionables transitionables)
    : m_transitionables(std::move(transitionables))
    , m_lifetime(std::make_shared<SizeClassTransitionManager*>(this))
{
}

SizeClassTransitionManager::~SizeClassTransitionManager() = default;

TolvanUI::Animator& SizeClassTransitionManager::animator()
{
    if (!m_animator)
        m_animator = std::make_unique<TolvanUI::Animator>();
    return *m_animator;
}

void SizeClassTransitionManager::transition(SizeClass from, SizeClass to)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The kit's default easing (cubic ease-in-out) and no completion.
    TolvanUI::BasicAnimation<double> animation(0.0, 1.0, kDuration,
        [weakSelf = std::weak_ptr(m_lifetime), from, to](const double& progress) {
            // A step that arrives after the manager is destroyed fails to lock and touches no
            // card.
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // The cards are asked for anew at each step, so one that appears midway joins at the
            // current progress.
            for (SizeClassTransitionable* card : (*self)->m_transitionables())
                card->transition(from, to, progress);
        });
    animator().add(std::move(animation), kAnimationKey);
    animator().start();
}

} // namespace Tolvan
