/*
 * Checks how instantiate picks and makes a controller: from the scene registered under the type's
 * storyboard and identifier, from the initial scene when it has no identifier, or from code when
 * it has no storyboard. The registry is shared by the process, so the fixture registers the scenes
 * before each test and removes them after it. A missing scene, or one that makes another class,
 * ends the process with a message.
 */
#include <TolvanUI/Instantiable.h>

#include "StoryboardControllers.h"

#include <gtest/gtest.h>

namespace TolvanUI {

namespace {

class InstantiableTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto& registry = StoryboardRegistry::shared();
        registry.registerScene(QStringLiteral("TolvanStack"), std::nullopt, [] { return new StackWindowController; });
        // The initial scene makes a different class, so falling back to it would not pass the
        // identifier test.
        registry.registerScene(QStringLiteral("EditSnippet"), std::nullopt, [] { return new StackWindowController; });
        registry.registerScene(QStringLiteral("EditSnippet"), QStringLiteral("EditSnippetWindowController"),
            [] { return new EditSnippetWindowController; });
    }

    void TearDown() override
    {
        auto& registry = StoryboardRegistry::shared();
        registry.unregisterScene(QStringLiteral("TolvanStack"), std::nullopt);
        registry.unregisterScene(QStringLiteral("EditSnippet"), std::nullopt);
        registry.unregisterScene(QStringLiteral("EditSnippet"), QStringLiteral("EditSnippetWindowController"));
    }
};

TEST_F(InstantiableTest, WithoutAnIdentifierTheInitialControllerIsMade)
{
    std::unique_ptr<StackWindowController> controller(instantiate<StackWindowController>());
    EXPECT_NE(controller, nullptr);
}

TEST_F(InstantiableTest, AnIdentifierPicksItsSceneOverTheInitialOne)
{
    std::unique_ptr<EditSnippetWindowController> controller(instantiate<EditSnippetWindowController>());
    EXPECT_NE(controller, nullptr);
}

TEST_F(InstantiableTest, ATypeWithoutAStoryboardIsMadeFromCodeWithoutItsWindow)
{
    std::unique_ptr<WindowController> controller(instantiate<WindowController>());
    // Asked before window(), which must then yield a window for a controller that has none loaded.
    EXPECT_FALSE(controller->isWindowLoaded());
    EXPECT_NE(controller->window(), nullptr);
}

TEST(IdentifierDescriptionTest, DescribesAnOptional)
{
    EXPECT_EQ(describeIdentifier(std::nullopt), QStringLiteral("nil"));
    EXPECT_EQ(describeIdentifier(QStringLiteral("Scene")), QStringLiteral("Optional(\"Scene\")"));
}

using InstantiableDeathTest = InstantiableTest;

TEST_F(InstantiableDeathTest, ASceneOfAnotherClassStops)
{
    // Registering under the same name and identifier again replaces the scene from SetUp.
    StoryboardRegistry::shared().registerScene(QStringLiteral("EditSnippet"), QStringLiteral("EditSnippetWindowController"),
        [] { return new StackWindowController; });
    // Runs in a child process, so the exit does not end the test run. The message is a regular
    // expression, hence the escaped brackets.
    EXPECT_DEATH(instantiate<EditSnippetWindowController>(),
        R"(Can't instantiate EditSnippetWindowController from EditSnippet with identifier Optional\("EditSnippetWindowController"\))");
}

TEST_F(InstantiableDeathTest, AMissingSceneStops)
{
    StoryboardRegistry::shared().unregisterScene(QStringLiteral("TolvanStack"), std::nullopt);
    EXPECT_DEATH(instantiate<StackWindowController>(), "Can't instantiate StackWindowController from TolvanStack with identifier nil");
}

} // namespace
} // namespace TolvanUI
