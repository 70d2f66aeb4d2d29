/*
 * Checks that a cancel flows from a token down to its descendants but not up, reaches copies and
 * other threads, and runs an installed hook once, for as long as the hook's guard lives.
 */
#include <Platform/CancelToken.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Platform {
namespace {

TEST(CancelTokenTest, ParentCancelsChildrenAndRunsHooksOnce)
{
    CancelToken parent;
    CancelToken child = parent.child();
    CancelToken grandchild = child.child();
    int hooks = 0;
    // The hook sits two levels down, so the count shows that a cancel reaches past the direct
    // children, and the second cancel must not run it again.
    auto guard = grandchild.installHook([&] { ++hooks; });
    EXPECT_FALSE(grandchild.isCancelled());
    parent.cancel();
    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.isCancelled());
    EXPECT_EQ(hooks, 1);

    CancelToken alone = child.child();
    EXPECT_TRUE(alone.isCancelled()) << "a child of a cancelled token starts cancelled";
    CancelToken copy = alone;
    EXPECT_TRUE(copy.isCancelled());
}

TEST(CancelTokenTest, HookOfACancelledTokenRunsAtOnceAndARemovedHookNever)
{
    CancelToken token;
    int removedHook = 0;
    {
        // The guard ends with this block, which removes the hook before the cancel below.
        auto guard = token.installHook([&] { ++removedHook; });
    }
    token.cancel();
    EXPECT_EQ(removedHook, 0);
    int late = 0;
    auto guard = token.installHook([&] { ++late; });
    EXPECT_EQ(late, 1);

    CancelToken child;
    CancelToken(child).child().cancel();
    EXPECT_FALSE(child.isCancelled()) << "a child's cancel leaves its parent alone";
}

TEST(CancelTokenTest, CancelFromAnotherThreadReachesTheHook)
{
    CancelToken token;
    std::atomic<bool> ran { false };
    auto guard = token.installHook([&] { ran = true; });
    std::thread([token] { token.cancel(); }).join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(token.isCancelled());
}

} // namespace
} // namespace Platform
