/*
 * Checks which sound file is asked for when history notifications arrive. A notification posted to
 * the default center reaches the SoundFeedback under test, which builds a path under the folder it
 * was given and hands it to the fake player, whose list the tests read. The feedback has to be
 * alive when the notification is posted.
 */
#include <TolvanApp/Shell/SoundFeedback.h>

#include <TolvanApp/SettingsKeys.h>

#include "../ItemActionTestSupport.h"

#include <FakeSoundPlayer.h>

#include <Platform/NotificationCenter.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

class SoundFeedbackTest : public ItemActionTesting::ItemActionTest {
protected:
    std::shared_ptr<Platform::FakeSoundPlayer> player = std::make_shared<Platform::FakeSoundPlayer>();

    static void post(const char* name) { Platform::NotificationCenter::defaultCenter().post(name, nullptr); }
};

TEST_F(SoundFeedbackTest, EachCapturePlaysCopyUntilTheSettingIsSwitchedOff)
{
    SoundFeedback feedback(player, defaults, "/sounds");
    post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
    post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
    EXPECT_EQ(player->played, QStringList({ "/sounds/Copy.wav", "/sounds/Copy.wav" })) << "on by default";

    // The feedback object is kept, so a count still at 2 shows that a changed setting takes effect
    // without building a new one.
    Settings::write(*defaults, Settings::enableSoundEffects(), false);
    post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
    post(TolvanCore::PasteboardHistoryManager::kDidRestoreItemNotification);
    EXPECT_EQ(player->played.size(), 2) << "the very next capture is silent";

    Settings::write(*defaults, Settings::enableSoundEffects(), true);
    post(TolvanCore::PasteboardHistoryManager::kDidRestoreItemNotification);
    EXPECT_EQ(player->played.back(), "/sounds/Zorir.wav");
}

TEST_F(SoundFeedbackTest, AZorirOfThreeItemsPlaysOnce)
{
    withStore([&] {
        SoundFeedback feedback(player, defaults, "/sounds");
        const auto manager = TolvanDI::DI::resolve(TolvanCore::pasteboardHistoryManager);
        // One call restoring three items is one event for the ear, hence a single path.
        ASSERT_TRUE(manager->restoreItems({ text("one"), text("two"), text("three") }, {}));
        EXPECT_EQ(player->played, QStringList({ "/sounds/Zorir.wav" }));
    });
}

TEST_F(SoundFeedbackTest, GoneFeedbackPlaysNothing)
{
    {
        SoundFeedback feedback(player, defaults, "/sounds");
    }
    // The fixture still holds the player, so a subscription outliving the feedback would show up
    // here.
    post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
    EXPECT_TRUE(player->played.isEmpty());
}

} // namespace
} // namespace Tolvan
