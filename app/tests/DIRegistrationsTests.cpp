/*
 * Checks the application's registrations: the workspace opener filters what it passes on to the
 * one URL opener, and the opener, the display and the access presenter are each resolved as one
 * shared instance.
 */
#include <TolvanApp/DIRegistrations.h>

#include <TolvanRouting/DIRegistrations.h>

#include <RecordingURLOpener.h>

#include <gtest/gtest.h>

#include <QUrl>

#include <memory>
#include <vector>

namespace Tolvan {
namespace {

TEST(AppRegistrationsTest, OpenerPassesOnlyAllowedLinksToTheOneURLOpener)
{
    const auto recording = std::make_shared<TolvanRouting::RecordingURLOpener>();
    TolvanDI::DI::withMocks([&] {
        // In place before workspaceOpener is resolved, so that the opener under test works on the
        // recording one.
        TolvanDI::DI::mock(TolvanRouting::urlOpener,
            [recording] { return std::static_pointer_cast<TolvanRouting::URLOpener>(recording); });
        const auto opener = TolvanDI::DI::resolve(workspaceOpener);
        EXPECT_EQ(opener, TolvanDI::DI::resolve(workspaceOpener));

        EXPECT_EQ(opener->openURL(QUrl("https://example.org/a")).action, Platform::OpenResult::Action::Opened);
        EXPECT_EQ(opener->openURL(QUrl("file:///usr/bin/env")).action, Platform::OpenResult::Action::Refused);
        EXPECT_EQ(opener->openFile("/usr/bin/env").action, Platform::OpenResult::Action::OpenedContainingFolder);
    });
    // Two entries for three calls: the refused file link never reached the recorder, and
    // openFile() passed on the folder /usr/bin instead of the program in it.
    EXPECT_EQ(recording->openedURLs(),
        std::vector<QUrl>({ QUrl("https://example.org/a"), QUrl::fromLocalFile("/usr/bin") }));
}

TEST(AppRegistrationsTest, OneDisplayAndOneAccessPresenterForTheProcess)
{
    // The application names the kit's display: the same key path, so the
    // same instance as every package that injects it.
    EXPECT_EQ(TolvanDI::DI::resolve(Tolvan::osdService), TolvanDI::DI::resolve(TolvanUI::osdService));
    const auto presenter = TolvanDI::DI::resolve(accessibilityAccessPresenter);
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter, TolvanDI::DI::resolve(accessibilityAccessPresenter));
}

} // namespace
} // namespace Tolvan
