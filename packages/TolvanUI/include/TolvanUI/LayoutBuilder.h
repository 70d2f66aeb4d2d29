#pragma once

#include <Platform/LayoutConstraint.h>

#include <functional>
#include <optional>

namespace TolvanUI {

using Platform::LayoutConstraintRef;
using Platform::LayoutConstraints;

// A block that writes constraints: one group per statement, flattened into
// one list in statement order. Used by activate() and addSubviews().
using LayoutBlock = std::function<LayoutConstraints()>;

// Flattens constraint groups (single constraints or lists of them) into one
// list, in order, keeping duplicates; nothing is activated or filtered here.
// Stateless; any thread.
class LayoutBuilder {
public:
    LayoutBuilder() = delete;

    template<typename... Groups>
    static LayoutConstraints buildBlock(const Groups&... groups)
    {
        LayoutConstraints result;
        (append(result, groups), ...);
        return result;
    }

    // An `if` without `else`: an absent block contributes nothing.
    static LayoutConstraints buildOptional(const std::optional<LayoutConstraints>& block)
    {
        return block.value_or(LayoutConstraints {});
    }

    // Either branch of an `if`/`else`: the taken branch's constraints.
    static LayoutConstraints buildEither(const LayoutConstraints& branch) { return branch; }

private:
    static void append(LayoutConstraints& result, const LayoutConstraintRef& constraint) { result.push_back(constraint); }
    static void append(LayoutConstraints& result, const LayoutConstraints& constraints)
    {
        result.insert(result.end(), constraints.begin(), constraints.end());
    }
};

} // namespace TolvanUI
