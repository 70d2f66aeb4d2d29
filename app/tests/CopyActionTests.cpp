/*
 * Checks that a copy writes the item, shows "Copied" and then calls its completion, in that order,
 * and that a failed write leads to neither the display nor the completion.
 */
#include <TolvanApp/CopyAction.h>

#include "ItemActionTestSupport.h"

#include <gmock/gmock.h>

namespace Tolvan {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class CopyActionTest : public ItemActionTesting::ItemActionTest {
protected:
    std::function<void()> completion()
    {
        return [this] { log.push_back("completion"); };
    }
};

TEST_F(CopyActionTest, ShowsCopiedOnceWritten)
{
    withStore([&] {
        CopyAction copy(TolvanCore::RestoreOptions {});
        copy.perform({ text("hello") }, completion());
        EXPECT_THAT(log, ElementsAre("write", "osd checkmark Copied", "completion"));

        log.clear();
        // Empty text is what makes the write fail here.
        copy.perform({ text("") }, completion());
        EXPECT_THAT(log, IsEmpty()) << "a write that failed is not shown as a copy";
    });
}

} // namespace
} // namespace Tolvan
