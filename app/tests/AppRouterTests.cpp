/*
 * Checks that AppRouter passes editor requests to the editor route it was built with, that
 * PendingEditorRoute logs a request without the item's text, and that the container hands out one
 * shared router. Recording doubles keep what reaches them, and the tests read those records
 * afterwards. Tests that need items run inside withStore(), while the registration test uses
 * withMocks().
 */
#include <TolvanApp/AppRouter.h>

#include <TolvanApp/DIRegistrations.h>
#include <TolvanApp/ItemCollectionViewModel.h>

#include <TolvanRouting/EmptyTransition.h>

#include "ItemActionTestSupport.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

namespace Tolvan {
namespace {

using testing::ElementsAre;

// Keeps plain pointers in call order, so a test can compare the items by identity. It does not own
// them.
class RecordingEditItemRoute final : public EditItemRoute {
public:
    void editItem(TolvanCore::Snippet& item) override { edited.push_back(&item); }
    std::vector<TolvanCore::Snippet*> edited;
};

class RecordingLogger final : public TolvanLogging::Logger {
public:
    void log(TolvanLogging::LogLevel level, std::string_view message) const override
    {
        lines.emplace_back(level, std::string(message));
    }
    // Mutable because log() is const in the interface. The message is copied into a string, since
    // a string_view does not own its text.
    mutable std::vector<std::pair<TolvanLogging::LogLevel, std::string>> lines;
};

class AppRouterTest : public ItemActionTesting::ItemActionTest {
protected:
    std::shared_ptr<RecordingEditItemRoute> editor = std::make_shared<RecordingEditItemRoute>();
    std::shared_ptr<AppRouter> appRouter
        = std::make_shared<AppRouter>(std::make_shared<TolvanRouting::EmptyTransition>(), editor);
};

// The editor request reaches the one editor route whichever way it comes:
// as the editor route, as the item list's router, or from a panel list made
// without a router of its own, which takes the application's.
TEST_F(AppRouterTest, EveryEditorRequestReachesTheOneEditorRoute)
{
    withStore([&] {
        // Must be registered before the list below is built, because that list is given no router.
        TolvanDI::DI::mock(Tolvan::router, [this] { return appRouter; });
        TolvanCore::Snippet* first = text("first");
        TolvanCore::Snippet* second = text("second");
        TolvanCore::Snippet* third = text("third");

        // The casts pick the interface a caller would hold, so both ways in are tried on the same
        // object.
        static_cast<EditItemRoute&>(*appRouter).editItem(*first);
        static_cast<TolvanCore::ItemCollectionViewModelRouter&>(*appRouter).editItem(*second);
        ItemCollectionViewModel list(TolvanCore::ItemCollectionContext::history(history()), defaults);
        // Two items go in but `third` alone is expected in the record: the link must not reach the
        // editor route.
        list.editItems({ link("https://example.org/"), third });

        EXPECT_THAT(editor->edited, ElementsAre(first, second, third));
        EXPECT_EQ(&list.appRouter(), appRouter.get());
    });
}

TEST_F(AppRouterTest, BuildWithoutTheEditorLogsEachRequestWithoutItsContent)
{
    auto logger = std::make_shared<RecordingLogger>();
    AppRouter pending(std::make_shared<TolvanRouting::EmptyTransition>(), std::make_shared<PendingEditorRoute>(logger));
    withStore([&] {
        static_cast<EditItemRoute&>(pending).editItem(*text("a secret text"));
        // An ASSERT, because the checks below index the first line and would read past the end of
        // an empty vector.
        ASSERT_EQ(logger->lines.size(), 1U);
        EXPECT_EQ(logger->lines[0].first, TolvanLogging::LogLevel::info);
        EXPECT_EQ(logger->lines[0].second.find("secret"), std::string::npos);
    });
}

TEST_F(AppRouterTest, TheRegisteredRouterIsOneAnchoredAppRouter)
{
    TolvanDI::DI::withMocks([] {
        const std::shared_ptr<AppRouter> registered = TolvanDI::DI::resolve(Tolvan::router);
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(registered, TolvanDI::DI::resolve(Tolvan::router));
        EXPECT_EQ(registered->rootViewController(), TolvanDI::DI::resolve(rootViewController).get());
        EXPECT_FALSE(registered->rootTransition()->isAnimated());
    });
}

} // namespace
} // namespace Tolvan
