#include <TolvanOnboarding/CustomPresentationContext.h>
#include <TolvanOnboarding/MainPresentationContext.h>
#include <TolvanOnboarding/SetupView.h>

#include "OnboardingTestSupport.h"

#include <TolvanCore/Sync/CloudKitUnavailableError.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanShortcut/ShortcutRecorderButton.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

using Testing::Journal;

const TolvanShortcut::Shortcut kStored { 9, 0x60000 };
const TolvanShortcut::Shortcut kRecorded { 9, 0xC0000 };

Platform::CloudError cloudError(Platform::CloudErrorCode code)
{
    Platform::CloudError error;
    error.code = code;
    error.message = "refused";
    return error;
}

class SetupViewTest : public testing::Test, protected Testing::OnboardingFixture {
protected:
    // The setup screen as the last one of the flow: Continue finishes it.
    std::unique_ptr<SetupView> makeView()
    {
        auto context = std::make_shared<CustomPresentationContext>(std::make_shared<MainPresentationContext>(),
            [this] { journal.push_back("finish"); });
        auto viewModel = std::make_shared<SetupViewModel>(context, kStored, output);
        SetupView::Environment environment;
        environment.currentHistoryCapacity = [] { return TolvanCore::HistoryCapacityItem { QStringLiteral("1 Month"), false }; };
        environment.makeHistorySlider = [](auto&, auto&) { return new QWidget; };
        auto view = std::make_unique<SetupView>(std::move(viewModel), std::move(environment));
        view->show();
        return view;
    }

    // Lets the sync layer's main-queue answers arrive.
    static void drainMainQueue()
    {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<OnboardingOutputImpl> output { std::make_shared<OnboardingOutputImpl>() };
};

struct AnswerCase {
    const char* name;
    bool hasIdentity;
    Platform::CloudAccountStatus status;
    std::optional<Platform::CloudErrorCode> error;
    bool answersLater;
    bool raisesAlert;
};

const AnswerCase kAnswerCases[] = {
    { "no_identity", false, Platform::CloudAccountStatus::Available, std::nullopt, false, true },
    { "usable_later", true, Platform::CloudAccountStatus::Available, std::nullopt, true, false },
    { "no_account", true, Platform::CloudAccountStatus::NoAccount, Platform::CloudErrorCode::NotAuthenticated, false, true },
    { "unreachable_network", true, Platform::CloudAccountStatus::CouldNotDetermine,
        Platform::CloudErrorCode::NetworkUnavailable, true, true },
    { "unreachable_server", true, Platform::CloudAccountStatus::CouldNotDetermine,
        Platform::CloudErrorCode::NetworkFailure, false, true },
    { "unusable_without_error", true, Platform::CloudAccountStatus::NoAccount, std::nullopt, false, false },
};

class SetupAvailabilityTest : public SetupViewTest, public testing::WithParamInterface<AnswerCase> { };

TEST_P(SetupAvailabilityTest, SwitchingSyncOnAsksTheServerAndContinueAppliesWhatTheSwitchShows)
{
    const AnswerCase& row = GetParam();
    withFakes([&] {
        if (!row.hasIdentity)
            cloud->token.reset();
        cloud->status = row.status;
        if (row.error)
            cloud->error = cloudError(*row.error);
        cloud->answersLater = row.answersLater;

        const auto view = makeView();
        // Sync starts off and nothing is asked before the user switches it on.
        EXPECT_FALSE(view->syncSwitch()->isChecked());
        EXPECT_EQ(cloud->heldCount(), 0u);
        view->syncSwitch()->click();
        EXPECT_TRUE(view->viewModel().syncIsEnabled().value());
        if (row.answersLater) {
            EXPECT_EQ(view->alert(), nullptr);
            cloud->answer();
        }
        drainMainQueue();

        ASSERT_EQ(view->alert() != nullptr, row.raisesAlert);
        if (row.raisesAlert) {
            const auto error = view->viewModel().cloudKitAvailabilityError().value();
            ASSERT_TRUE(error.has_value());
            if (row.error)
                EXPECT_TRUE(Platform::hasCode(*error, *row.error));
            else
                EXPECT_TRUE(TolvanCore::isCloudKitUnavailableError(*error));
            QMessageBox* alert = view->alert();
            EXPECT_EQ(alert->text(), QStringLiteral("Sync is not available"));
            EXPECT_EQ(alert->informativeText(),
                QStringLiteral("Tolvan cannot use the sync server named in its settings. Check its address, the network "
                               "and its password in your keyring."));
            ASSERT_EQ(alert->buttons().size(), 1);
            EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("Disable Sync"));
            EXPECT_EQ(alert->defaultButton(), alert->buttons().front());
            QTest::keyClick(alert, Qt::Key_Escape);
            drainMainQueue();
            EXPECT_EQ(view->alert(), nullptr);
            EXPECT_FALSE(view->viewModel().cloudKitAvailabilityError().value().has_value());
        }
        const bool syncStaysOn = !row.raisesAlert;
        EXPECT_EQ(view->syncSwitch()->isChecked(), syncStaysOn);

        journal.clear();
        view->continueButton()->click();
        EXPECT_EQ(journal, (Journal { syncStaysOn ? "setEnabled true" : "setEnabled false", "sync", "finish" }));
        EXPECT_EQ(output->iCloudSyncIsEnabled(), syncStaysOn);
    });
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupAvailabilityTest, testing::ValuesIn(kAnswerCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SetupViewTest, RefusedServerAddressRaisesTheAlertAtOnce)
{
    withFakes([&] {
        // The user named before the host: refused without a connection.
        TolvanDI::DI::mock(TolvanCore::cloudContainer, [] {
            return Platform::makeCloudContainer(QStringLiteral("iCloud.app.tolvan.Tolvan"),
                QStringLiteral("postgresql://tolvan@127.0.0.1:1/tolvan"));
        });
        const auto view = makeView();
        view->syncSwitch()->click();
        // Before the main loop turns.
        ASSERT_NE(view->alert(), nullptr);
        const auto error = view->viewModel().cloudKitAvailabilityError().value();
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(TolvanCore::isCloudKitUnavailableError(*error));
    });
}

TEST_F(SetupViewTest, LateAnswerRaisesNoAlertOnceTheSwitchIsOffOrTheScreenGone)
{
    withFakes([&] {
        cloud->status = Platform::CloudAccountStatus::NoAccount;
        cloud->error = cloudError(Platform::CloudErrorCode::NotAuthenticated);
        cloud->answersLater = true;
        const auto view = makeView();

        view->syncSwitch()->click();
        view->syncSwitch()->click();
        cloud->answer();
        drainMainQueue();
        EXPECT_EQ(view->alert(), nullptr);
        EXPECT_FALSE(view->syncSwitch()->isChecked());

        // On again, then the next screen covers this one before the answer.
        view->syncSwitch()->click();
        view->hide();
        cloud->answer();
        drainMainQueue();
        EXPECT_EQ(view->alert(), nullptr);
        EXPECT_TRUE(view->syncSwitch()->isChecked());

        // Off and on again: only the newest check's answer counts.
        view->show();
        view->syncSwitch()->click();
        view->syncSwitch()->click();
        ASSERT_EQ(cloud->heldCount(), 1u);
        cloud->answer();
        drainMainQueue();
        EXPECT_NE(view->alert(), nullptr);
    });
}

TEST_F(SetupViewTest, ChoicesReachTheOutputOnlyAtContinueAndEachContinueWritesAgain)
{
    withFakes([&] {
        const auto view = makeView();
        view->openAtLoginSwitch()->click();
        view->viewModel().setActivationShortcut(kRecorded);
        EXPECT_FALSE(output->openAtLoginIsEnabled());
        EXPECT_EQ(output->activationShortcut(), std::nullopt);

        journal.clear();
        view->continueButton()->click();
        EXPECT_TRUE(output->openAtLoginIsEnabled());
        EXPECT_FALSE(output->iCloudSyncIsEnabled());
        EXPECT_EQ(output->activationShortcut(), kRecorded);

        view->openAtLoginSwitch()->click();
        view->continueButton()->click();
        EXPECT_FALSE(output->openAtLoginIsEnabled());
        EXPECT_EQ(journal, (Journal { "setEnabled false", "sync", "finish", "setEnabled false", "sync", "finish" }));
    });
}

TEST_F(SetupViewTest, UntouchedContinueKeepsTheStoredShortcut)
{
    withFakes([&] {
        const auto view = makeView();
        view->continueButton()->click();
        EXPECT_EQ(output->activationShortcut(), kStored);
        EXPECT_FALSE(output->openAtLoginIsEnabled());
        EXPECT_FALSE(output->iCloudSyncIsEnabled());
    });
}

TEST_F(SetupViewTest, ARemovedShortcutContinuesAsNone)
{
    withFakes([&] {
        const auto view = makeView();
        view->recorder()->removeButton()->click();
        view->continueButton()->click();
        EXPECT_EQ(output->activationShortcut(), std::nullopt);
    });
}

TEST_F(SetupViewTest, UnlimitedCapacityShowsTheWarningWithItsTooltip)
{
    withFakes([&] {
        const auto view = makeView();
        EXPECT_EQ(view->capacityLabel()->text(), QStringLiteral("1 Month"));
        EXPECT_FALSE(view->unlimitedWarning()->isVisible());
        view->historyCapacityItem().set({ QStringLiteral("Forever"), true });
        EXPECT_EQ(view->capacityLabel()->text(), QStringLiteral("Forever"));
        EXPECT_TRUE(view->unlimitedWarning()->isVisible());
        EXPECT_EQ(view->unlimitedWarning()->toolTip(), QStringLiteral("Unlimited history may increase your disk space usage"));
        view->historyCapacityItem().set({ QStringLiteral("1 Year"), false });
        EXPECT_FALSE(view->unlimitedWarning()->isVisible());
    });
}

TEST_F(SetupViewTest, FirstThreeRowsEndWithADividerAndTabFollowsTheRows)
{
    withFakes([&] {
        const auto view = makeView();
        ASSERT_EQ(view->dividers().size(), 4u);
        for (int row = 0; row < 3; ++row)
            EXPECT_NE(view->dividers()[row], nullptr) << row;
        EXPECT_EQ(view->dividers()[3], nullptr);

        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        view->openAtLoginSwitch()->setFocus();
        const std::vector<QWidget*> order { view->syncSwitch(), view->recorder(), view->historySlider(),
            view->continueButton() };
        for (QWidget* expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), expected);
        }
    });
}

} // namespace
} // namespace TolvanOnboarding
