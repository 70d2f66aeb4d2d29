#include "SettingsTestSupport.h"

#include <TolvanApp/Settings/GeneralSettingsPane.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanUI/SwitchToggle.h>

#include <Platform/AppearanceOverride.h>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <string>

namespace Tolvan {
namespace {

using SettingsTesting::SettingsFixture;

// Builds the pane and its view on first use, so a test can set defaults or service states
// beforehand and have them in place when the pane is constructed.
class GeneralSettingsTest : public SettingsFixture {
protected:
    GeneralSettingsPane& pane()
    {
        if (!m_pane)
            m_pane = std::make_unique<GeneralSettingsPane>(environment);
        return *m_pane;
    }
    // Asking for the view also creates the pane. The fixture owns the widget returned by
    // makeView(), and the static cast relies on that widget being a GeneralSettingsView.
    GeneralSettingsView& view()
    {
        if (!m_view)
            m_view.reset(static_cast<GeneralSettingsView*>(pane().makeView()));
        return *m_view;
    }

    // The view is declared after the pane that made it, so it is destroyed first; the tests that
    // tear down by hand keep the same order.
    std::unique_ptr<GeneralSettingsPane> m_pane;
    std::unique_ptr<GeneralSettingsView> m_view;
};

TEST_F(GeneralSettingsTest, FreshDefaultsShowTheDefaultsAndWriteNothing)
{
    GeneralSettingsView& shown = view();
    // Running the deferred work first means that a write postponed to a later turn would be caught
    // by the file check below too.
    drainQueues();
    EXPECT_FALSE(shown.openAtLoginToggle()->isChecked());
    EXPECT_FALSE(shown.syncToggle()->isChecked());
    EXPECT_TRUE(shown.statusIconToggle()->isChecked());
    EXPECT_TRUE(shown.soundEffectsToggle()->isChecked());
    EXPECT_TRUE(shown.activeAppOption()->isChecked());
    EXPECT_FALSE(shown.plainTextCheckBox()->isChecked());
    EXPECT_TRUE(shown.syncStatusLabel()->isHidden());
    // Several switches are on although no file exists, so the values shown come from defaults that
    // were never written out.
    EXPECT_FALSE(defaultsFileExists());
    EXPECT_TRUE(loginItem->writes.empty());
    EXPECT_TRUE(syncManager->enableCalls.empty());
    EXPECT_EQ(shown.openAtLoginToggle()->accessibleName(), "Open at login");
    // Three full stops, not the ellipsis character.
    EXPECT_EQ(shown.eraseButton()->text(), "Erase History...");
}

// The toggle is a pointer to a member function, which lets one test body reach a different switch
// for each row.
struct SwitchCase {
    const char* name;
    TolvanUI::SwitchToggle* (GeneralSettingsView::*toggle)() const;
    const char* key;
};

const SwitchCase kSwitchCases[] = {
    { "tray_icon", &GeneralSettingsView::statusIconToggle, "kTLVPreferencesShowMenuBarIcon" },
    { "sound_effects", &GeneralSettingsView::soundEffectsToggle, "kTLVPreferencesEnableSoundEffects" },
    { "sync", &GeneralSettingsView::syncToggle, "enable-sync" },
};

class GeneralSwitchTest : public GeneralSettingsTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(GeneralSwitchTest, EachSwitchStoresItsKeyAtOnce)
{
    // The outer parentheses are required: a call binds tighter than .*, so without them the
    // compiler would try to call the member pointer itself.
    TolvanUI::SwitchToggle* toggle = (view().*GetParam().toggle)();
    const bool before = toggle->isChecked();
    QTest::keyClick(toggle, Qt::Key_Space);
    // Compared with the state seen before the key press, so the table need not list each default.
    // The main queue is not drained, which shows that the write is immediate.
    EXPECT_EQ(reopenDefaults()->boolean(GetParam().key), !before);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(reopenDefaults()->boolean(GetParam().key), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneralSwitchTest, testing::ValuesIn(kSwitchCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(GeneralSettingsTest, DestinationAndPlainTextStoreTheirKeys)
{
    view().clipboardOption()->click();
    // One key holds both destinations: false means the clipboard, true the active application.
    EXPECT_EQ(reopenDefaults()->boolean("kTLVPreferencesEnableDirectZorir"), false);
    EXPECT_EQ(view().illustrationName(), "copy_to_clipboard");
    EXPECT_FALSE(view().illustration()->pixmap().isNull());
    view().plainTextCheckBox()->click();
    EXPECT_EQ(reopenDefaults()->boolean("always-zorir-as-plain-text"), true);
}

// The mean lightness of a picture, from 0 (black) to 1 (white).
double meanLightness(const QPixmap& pixmap)
{
    // Converting to a single 32-bit format lets pixel() and qGray() treat pictures of any source
    // format alike.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    // qGray() yields 0 to 255, hence the division by 255. One black and one white pixel sum to
    // 255, and 255 / 255 / 2 gives 0.5. A null image returns 0 rather than dividing by zero
    // pixels, and the cast to double keeps the pixel count out of int arithmetic.
    return image.isNull() ? 0 : sum / 255 / (static_cast<double>(image.width()) * image.height());
}

TEST_F(GeneralSettingsTest, DestinationPictureTakesTheFormOfTheAppearance)
{
    for (QRadioButton* option : { view().activeAppOption(), view().clipboardOption() }) {
        option->click();
        SCOPED_TRACE(view().illustrationName().toStdString());
        // The same live view is switched from dark to light, so the picture has to follow a change
        // of appearance and not just the one in force when it was loaded.
        Platform::setAppearanceOverride(&view(), Platform::AppearanceName::DarkAqua);
        EXPECT_LT(meanLightness(view().illustration()->pixmap()), 0.35) << "dark on a dark window";
        Platform::setAppearanceOverride(&view(), Platform::AppearanceName::Aqua);
        EXPECT_GT(meanLightness(view().illustration()->pixmap()), 0.75) << "light on a light window";
    }
}

TEST_F(GeneralSettingsTest, SyncOnEnablesAndSyncsOnceAndARefusalKeepsTheChoice)
{
    // Switching on makes two calls on the manager, one to enable and one to sync. Switching off
    // makes only the enable call with false, so the sync count stays at 1.
    QTest::keyClick(view().syncToggle(), Qt::Key_Space);
    EXPECT_EQ(syncManager->enableCalls, std::vector<bool> { true });
    EXPECT_EQ(syncManager->syncCount, 1);
    EXPECT_TRUE(view().syncStatusLabel()->isHidden());

    QTest::keyClick(view().syncToggle(), Qt::Key_Space);
    EXPECT_EQ(syncManager->enableCalls, (std::vector<bool> { true, false }));
    EXPECT_EQ(syncManager->syncCount, 1);

    // The do-nothing manager refuses: the choice stays, the line says so.
    syncManager->canEnable = false;
    QTest::keyClick(view().syncToggle(), Qt::Key_Space);
    EXPECT_TRUE(view().syncToggle()->isChecked());
    EXPECT_EQ(reopenDefaults()->boolean("enable-sync"), true);
    EXPECT_FALSE(view().syncStatusLabel()->isHidden());
    EXPECT_EQ(view().syncStatusLabel()->text(), "Not available");
}

TEST_F(GeneralSettingsTest, StatusNotificationsUpdateTheLineUntilTheModelIsGone)
{
    // Called only to build the pane and the view, so that both exist when the notification is
    // posted.
    view();
    syncManager->enabled = true;
    // The post carries nothing but the notification's name, so the new state must already be in
    // the manager when it goes out.
    syncManager->currentStatus.state = TolvanCore::SyncManager::Status::InProgress {};
    notificationCenter.post(std::string(TolvanCore::SyncManager::kDidChangeStatusNotification));
    EXPECT_EQ(pane().viewModel().syncStatus().value(), QString("Syncing..."));
    EXPECT_EQ(view().syncStatusLabel()->text(), "Syncing...");

    m_view.reset();
    m_pane.reset();
    syncManager->currentStatus.state = TolvanCore::SyncManager::Status::Synced {};
    // With the view and the pane gone, this post must not touch either of them. There is nothing
    // left to compare, so getting past the call is the whole check.
    notificationCenter.post(std::string(TolvanCore::SyncManager::kDidChangeStatusNotification));
    SUCCEED();
}

TEST_F(GeneralSettingsTest, OpenAtLoginShowsWhatTheLoginItemHoldsAfterWriting)
{
    QTest::keyClick(view().openAtLoginToggle(), Qt::Key_Space);
    EXPECT_EQ(loginItem->writes, std::vector<bool> { true });
    EXPECT_TRUE(view().openAtLoginToggle()->isChecked());
    // The login item itself holds this setting; nothing about it goes into the defaults.
    EXPECT_FALSE(defaultsFileExists());

    loginItem->failWrites = true;
    // This press asks for off, but the write fails and the login item still holds on, so the
    // switch goes back to on instead of showing the request.
    QTest::keyClick(view().openAtLoginToggle(), Qt::Key_Space);
    EXPECT_TRUE(view().openAtLoginToggle()->isChecked());
}

TEST_F(GeneralSettingsTest, TheAccessRequestRunsOnTheNextTurnOnlyWhileTheModelLives)
{
    accessibility->trusted.send(false);
    // The view was never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the row itself has been hidden.
    ASSERT_FALSE(view().accessRequestButton()->parentWidget()->isHidden());
    view().accessRequestButton()->click();
    // The click only queues the request; presenting it waits for the next turn of the main queue.
    EXPECT_EQ(accessPresentations, 0);
    mainQueue.drain();
    EXPECT_EQ(accessPresentations, 1);

    view().accessRequestButton()->click();
    // The second request is already queued when its model goes away. Draining then runs the queue
    // without presenting anything, so the count stays at 1.
    m_view.reset();
    m_pane.reset();
    mainQueue.drain();
    EXPECT_EQ(accessPresentations, 1);
}

// The badge is expected in one combination of the four: direct is on and access is not trusted.
// With the clipboard as destination, trust makes no difference.
struct BadgeCase {
    const char* name;
    bool directZorir;
    bool trusted;
    bool badge;
};

const BadgeCase kBadgeCases[] = {
    { "direct_and_trusted", true, true, false },
    { "direct_and_untrusted", true, false, true },
    { "clipboard_and_untrusted", false, false, false },
    { "clipboard_and_trusted", false, true, false },
};

class GeneralBadgeTest : public GeneralSettingsTest, public testing::WithParamInterface<BadgeCase> {};

TEST_P(GeneralBadgeTest, BadgeAndRequestButtonOnlyWhenDirectZorirIsNotAllowed)
{
    // Both inputs are set before pane() is first called, so this covers the state a new pane
    // starts with, not its reaction to a change.
    m_defaults->set("kTLVPreferencesEnableDirectZorir", GetParam().directZorir);
    accessibility->trusted.send(GetParam().trusted);
    const SidebarItem item = pane().sidebarItem();
    EXPECT_EQ(item.hasBadge, GetParam().badge);
    EXPECT_EQ(item.title, "General");
    EXPECT_EQ(item.iconSymbolName, "gearshape");
    // A child widget counts as visible only once its window is shown, so the isVisible() check
    // below needs this.
    view().show();
    EXPECT_EQ(view().accessRequestButton()->isVisible(), GetParam().badge);
    EXPECT_EQ(view().illustrationName(), GetParam().directZorir ? "copy_to_app" : "copy_to_clipboard");
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneralBadgeTest, testing::ValuesIn(kBadgeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(GeneralSettingsTest, TheItemStreamEmitsOnALaterTurnOnlyWhenTheBadgeChanges)
{
    std::vector<bool> badges;
    // The subscription is kept in a variable that lives to the end of the test. The drain that
    // follows shows that subscribing alone delivers no item.
    auto subscription = pane().sidebarItemPublisher().sink([&](const SidebarItem& item) { badges.push_back(item.hasBadge); });
    mainQueue.drain();
    EXPECT_TRUE(badges.empty());

    // Direct is on by default, so losing trust is enough to turn the badge on. The item arrives
    // with the drain, not during send().
    accessibility->trusted.send(false);
    EXPECT_TRUE(badges.empty());
    mainQueue.drain();
    EXPECT_EQ(badges, std::vector<bool> { true });

    // Off and on again in one turn: equal items, nothing new.
    pane().viewModel().setDirectZorirEnabled(false);
    pane().viewModel().setDirectZorirEnabled(true);
    mainQueue.drain();
    EXPECT_EQ(badges, std::vector<bool> { true });

    // Here the turn ends with direct off, so the item differs from the last one sent and the false
    // badge is delivered.
    pane().viewModel().setDirectZorirEnabled(false);
    mainQueue.drain();
    EXPECT_EQ(badges, (std::vector<bool> { true, false }));
}

// Cancel is both the default and the escape button, so neither Return nor Escape can erase. The
// alert is opened twice, once for each answer.
TEST_F(GeneralSettingsTest, TheEraseAlertDefaultsToCancelAndOnlyEraseErases)
{
    view().show();
    view().eraseButton()->click();
    QMessageBox* alert = view().eraseAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), "Cancel");
    EXPECT_EQ(alert->escapeButton()->text(), "Cancel");
    // The question is the alert's text; its title bar names the action.
    EXPECT_EQ(alert->text(), "Are you sure you want to erase your Clipboard History?");
    EXPECT_EQ(alert->informativeText(), "Pinned items and Pinboards won't be deleted. This action cannot be undone.");
    EXPECT_EQ(alert->windowTitle(), "Erase History");
    static_cast<QAbstractButton*>(alert->escapeButton())->click();
    EXPECT_EQ(erasures, 0);

    view().eraseButton()->click();
    // The pointer is fetched again after the second click because it must refer to the alert now
    // open, not to the one already answered.
    alert = view().eraseAlert();
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton* button : alert->buttons()) {
        // The button is found by its role, and its text is then checked separately. A final count
        // of 1 shows that the cancelled round added nothing.
        if (alert->buttonRole(button) == QMessageBox::DestructiveRole) {
            EXPECT_EQ(button->text(), "Erase");
            button->click();
        }
    }
    EXPECT_EQ(erasures, 1);
}

} // namespace
} // namespace Tolvan
