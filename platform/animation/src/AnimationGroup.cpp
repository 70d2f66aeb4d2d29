#include "AnimationGroup.h"

namespace Platform {

void AnimationGroup::release(const std::shared_ptr<AnimationGroup>& group)
{
    // A completion may start groups of its own; walking up a copy keeps the
    // chain alive while each completion runs.
    auto current = group;
    while (current && --current->holds == 0 && !current->completed) {
        current->completed = true;
        auto completion = std::move(current->completion);
        if (completion)
            completion();
        current = current->parent;
    }
}

} // namespace Platform
