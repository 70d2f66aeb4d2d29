#pragma once

#include <TolvanApp/SizeClass.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace TolvanUI {
class Animator;
}

namespace Tolvan {

// Animates every visible card from one size class to another when the item
// list's height crosses a threshold. The owner (the item collection view)
// starts a transition and then stores the new class in currentSizeClass.
//
// Main thread only. `transitionables` is asked anew on every frame, so only
// the cards visible at that frame are touched; the frames hold the manager
// weakly and stop touching anything once it is gone. The animator is made
// on first use and goes with the manager.
class SizeClassTransitionManager {
public:
    static constexpr double kDuration = 0.2;
    static inline const QString kAnimationKey = QStringLiteral("sizeAnimation");

    using Transitionables = std::function<std::vector<SizeClassTransitionable*>()>;

    explicit SizeClassTransitionManager(Transitionables transitionables);
    ~SizeClassTransitionManager();
    SizeClassTransitionManager(const SizeClassTransitionManager&) = delete;
    SizeClassTransitionManager& operator=(const SizeClassTransitionManager&) = delete;

    SizeClass currentSizeClass { SizeClass::Regular };

    // Replaces a size animation still running.
    void transition(SizeClass from, SizeClass to);

    TolvanUI::Animator& animator();

private:
    Transitionables m_transitionables;
    std::unique_ptr<TolvanUI::Animator> m_animator;
    std::shared_ptr<SizeClassTransitionManager*> m_lifetime;
};

} // namespace Tolvan
