#include <TolvanApp/ShareAction.h>

#include "ItemActionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tolvan {
namespace {

using ShareActionTest = ItemActionTesting::ItemActionTest;

class RecordingSharingService final : public SharingService {
public:
    QString title() const override { return QStringLiteral("Recorder"); }
    QIcon icon() const override { return {}; }
    void perform(const std::vector<QVariant>& items) override { shared.push_back(items); }
    std::vector<std::vector<QVariant>> shared;
};

TEST_F(ShareActionTest, HandsOnlyTheFirstItemOver)
{
    withStore([&] {
        auto service = std::make_shared<RecordingSharingService>();
        ShareAction share(service);
        share.perform({});
        EXPECT_TRUE(service->shared.empty());
        EXPECT_EQ(share.snippet(), nullptr);

        TolvanCore::TextSnippet* first = text("first");
        share.perform({ first, text("second") });
        ASSERT_EQ(service->shared.size(), 1U);
        ASSERT_EQ(service->shared[0].size(), 1U);
        EXPECT_EQ(service->shared[0][0].toString(), QStringLiteral("first"));
        EXPECT_EQ(share.snippet(), first);
    });
}

} // namespace
} // namespace Tolvan
