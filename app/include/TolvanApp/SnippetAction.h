#pragma once

#include <functional>
#include <vector>

namespace TolvanCore {
class Snippet;
} // namespace TolvanCore

namespace Tolvan {

// One thing done to a list of items, in the order given.
class SnippetAction {
public:
    virtual ~SnippetAction() = default;
    virtual void perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()> completion) = 0;
};

} // namespace Tolvan
