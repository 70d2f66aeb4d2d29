// Runs the onboarding window through its screens in the light and the dark
// appearance and writes each as a PNG file into the folder given, for looking
// at them under a real X server:
//   tests/e2e/with-xvfb.sh build/packages/TolvanOnboarding/tolvan-onboarding-screens <folder>
// The introduction; the setup screen fresh, with sync on, with the history
// kept for ever and with the sync alert; the direct-zorir screen (as in a
// Wayland session). Sync itself is a stand-in that does nothing.

#include <TolvanOnboarding/IntroductionView.h>
#include <TolvanOnboarding/NavigationView.h>
#include <TolvanOnboarding/OnboardingPresenterImpl.h>
#include <TolvanOnboarding/SetupView.h>

#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/HistoryCapacitySlider.h>
#include <TolvanCore/SyncManager.h>
#include <TolvanLogging/LoggingConfiguration.h>

#include <Platform/AppearancePalette.h>
#include <Platform/CloudContainer.h>
#include <Platform/SystemAppearanceMonitor.h>
#include <Platform/UserDefaultsImpl.h>

#include <TolvanUI/ControlStyle.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace TolvanOnboarding;

// Drives a real onboarding window by clicking its own buttons from a timer while the window runs.
// For each appearance, main sets the palette, builds a presenter, schedules walkThrough and then
// presents. walkThrough alternates clicks with capture, which lets the event loop settle before
// grabbing the screen. One GalleryCloud is shared by the injected container and walkThrough, so
// flipping its flag changes what the setup screen meets on the next switch. The steps depend on
// each other: a click that leads elsewhere makes shown end the process.
class IdleSyncManager final : public TolvanCore::SyncManager {
public:
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    // Drops the completion without calling it, so nothing may wait for a sync to end here.
    void sync(Completion) override { }

private:
    bool m_enabled { false };
};

// A sync server whose account is usable, or none at all.
class GalleryCloud final : public Platform::CloudContainer {
public:
    // walkThrough writes this between clicks; the token below follows it at the next call.
    bool usable { true };
    std::optional<QString> identityToken() const override
    {
        return usable ? std::optional(QStringLiteral("gallery")) : std::nullopt;
    }
    void accountStatus(std::function<void(Platform::CloudAccountStatus, const std::optional<Platform::CloudError>&)>
            callback) override
    {
        // Answers before returning, and reports Available even while `usable` is false; the
        // missing token alone marks the account as unusable.
        callback(Platform::CloudAccountStatus::Available, std::nullopt);
    }
    std::shared_ptr<Platform::CloudDatabase> privateDatabase() override { return nullptr; }
    std::unique_ptr<Platform::CloudNotificationRegistration> registerForChangeNotifications(std::function<void()>,
        std::function<void(const Platform::CloudError&)>) override
    {
        return nullptr;
    }
};

class AccessScreen final : public CustomScreenFactory {
public:
    ScreenID screenID() const override { return ScreenID::macOSDirectZorir; }
    QWidget* buildView(std::shared_ptr<PresentationContext> context) override
    {
        // The first call yields a view factory, the second builds the view. The handler ignores
        // which result came and moves on either way; its captured copy keeps the context alive as
        // long as the handler.
        return TolvanAccessibilityAccess::makeOnboardingAccessView()(
            [context](TolvanAccessibilityAccess::EnableAccessibilityAccessResult) { context->showNextScreen(); });
    }
};

// Keeps handling events instead of sleeping, so slides, timers and repaints go on while the caller
// is held here.
void wait(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window and whatever stands over it (the alert), as on the screen.
bool capture(QWidget& window, const QString& path)
{
    // Outlasts the 0.3 s slide and the 0.31 s for which the setup header hides its icon.
    wait(600);
    QRect area = window.frameGeometry();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Grows the area to hold a visible message box. A window at (100, 100) of 544 × 652 and a
        // box at (50, 300) of 300 × 150 give x 50 to 644, so 594 × 652.
        if (top != &window && top->isVisible() && qobject_cast<QMessageBox*>(top))
            area = area.united(top->frameGeometry());
    }
    // Window id 0 means the whole screen, so other top-level windows in the area are in the
    // picture too.
    QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    // Where the screen cannot be grabbed, the widget paints itself, without the frame or an alert
    // over it.
    if (shot.isNull())
        shot = window.grab();
    const bool saved = shot.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

// The shown screen's view; another screen ends the program.
template<typename View>
View& shown(OnboardingPresenterImpl& presenter)
{
    // A missing navigation view, an uncached index, a deleted view and a view of another type all
    // end up as null here.
    NavigationView* navigation = presenter.navigationView();
    const ScreenView* screen = navigation ? navigation->cachedScreen(navigation->currentIndex()) : nullptr;
    auto* view = screen ? qobject_cast<View*>(screen->content.data()) : nullptr;
    if (!view) {
        std::fprintf(stderr, "tolvan-onboarding-screens: the flow shows another screen\n");
        std::exit(1);
    }
    return *view;
}

// Ignores null, so a button that is absent shows up later as a wrong picture or a wrong screen,
// not as a crash.
void click(QAbstractButton* button)
{
    if (button)
        button->click();
}

bool walkThrough(OnboardingPresenterImpl& presenter, GalleryCloud& cloud, const QDir& folder, const QString& suffix)
{
    // Needs a window that already exists, hence the call from a timer that fires once the
    // presenter is up.
    QWidget& window = *presenter.windowController().window();
    // For example "intro" and "light" give intro-light.png in the folder.
    const auto name = [&](const char* screen) { return folder.filePath(QStringLiteral("%1-%2.png").arg(screen, suffix)); };
    // Later results are joined with &=, which still runs each capture after an earlier one failed.
    bool written = capture(window, name("intro"));
    click(shown<IntroductionView>(presenter).primaryButton());
    wait(500);
    SetupView* setup = &shown<SetupView>(presenter);
    written &= capture(window, name("setup-fresh"));
    // The light run leaves this false, and the dark run uses the same object.
    cloud.usable = true;
    click(setup->syncSwitch());
    written &= capture(window, name("setup-sync-on"));
    if (auto* slider = qobject_cast<TolvanCore::HistoryCapacitySlider*>(setup->historySlider()))
        slider->viewModel().setDuration(0);
    written &= capture(window, name("setup-forever"));
    // Switches sync off while the account still works, so that the next click is a fresh attempt
    // to switch it on, this time without a token.
    click(setup->syncSwitch());
    cloud.usable = false;
    click(setup->syncSwitch());
    wait(300);
    written &= capture(window, name("setup-sync-alert"));
    // The alert goes before Continue is clicked; value(0) gives null when it has no buttons, which
    // click ignores.
    if (QMessageBox* alert = setup->alert())
        click(alert->buttons().value(0));
    wait(200);
    click(setup->continueButton());
    wait(500);
    written &= capture(window, name("direct-zorir"));
    return written;
}

} // namespace

// Returns 0 when all pictures were written, 1 when one was not, 2 for wrong arguments.
int main(int argc, char** argv)
{
    // The direct-zorir screen as it reads where keys cannot be posted.
    qputenv("WAYLAND_DISPLAY", "wayland-gallery");
    QApplication application(argc, argv);
    TolvanUI::installControlStyle();
    // Counted after QApplication has removed the options it knows: "-platform xcb out" starts as 4
    // arguments and is 2 here.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-onboarding-screens <folder>\n");
        return 2;
    }
    TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::info);
    auto defaults = std::make_shared<Platform::UserDefaultsImpl>();
    TolvanAnalytics::analyticsConfiguration().set({ false, defaults });
    // A store of its own (with-xvfb.sh gives a fresh data folder), for the
    // history's capacity beside the slider.
    TolvanCore::CoreConfiguration core;
    core.storeURL = TolvanCore::storeLocation();
    core.cloudKitContainerIdentifier = "iCloud.app.tolvan.Tolvan";
    core.defaults = defaults;
    TolvanCore::coreConfiguration().set(std::move(core));
    // The folder must exist already; saving does not create it.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    Platform::SystemAppearanceMonitor monitor;
    auto cloud = std::make_shared<GalleryCloud>();
    bool written = true;
    TolvanDI::DI::withMocks([&] {
        TolvanDI::DI::mock(TolvanCore::syncManager,
            [] { return std::shared_ptr<TolvanCore::SyncManager>(std::make_shared<IdleSyncManager>()); });
        // Hands out the very object walkThrough flips, not a new one.
        TolvanDI::DI::mock(TolvanCore::cloudContainer, [cloud] { return std::shared_ptr<Platform::CloudContainer>(cloud); });
        for (const auto& [suffix, appearance] : { std::pair { QStringLiteral("light"), Platform::AppearanceName::Aqua },
                 std::pair { QStringLiteral("dark"), Platform::AppearanceName::DarkAqua } }) {
            // Set before the presenter is made, so its views are built in this appearance.
            QApplication::setPalette(Platform::paletteFor(Platform::Appearance(appearance)));
            OnboardingInput input;
            input.activationShortcut = TolvanShortcut::Shortcut(9, 0x60000);
            input.additionalScreens.push_back(std::make_shared<AccessScreen>());
            input.completion = [](OnboardingPresenter& shown, const OnboardingOutput&) { shown.close(); };
            // The walk needs the implementation's window controller and navigation view.
            auto presenter = std::dynamic_pointer_cast<OnboardingPresenterImpl>(makeOnboardingPresenter(std::move(input)));
            // Scheduled before present(), which holds this thread in the window's modal run until
            // close(). That is also why the locals captured by reference are still alive when it
            // fires.
            QTimer::singleShot(300, [&, suffix = suffix] {
                written &= walkThrough(*presenter, *cloud, folder, suffix);
                presenter->close();
            });
            presenter->present();
        }
    });
    if (!written) {
        std::fprintf(stderr, "tolvan-onboarding-screens: could not write the pictures\n");
        return 1;
    }
    return 0;
}
