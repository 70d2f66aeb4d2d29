#include <TolvanApp/Tray/AppRoutes.h>

#include <TolvanApp/Tray/AboutView.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanRouting/WindowTransition.h>
#include <TolvanUI/VisualEffectMaterial.h>
#include <TolvanUI/Window.h>

#include <Platform/MainThreadCheck.h>

#include <QGuiApplication>
#include <QScreen>

namespace Tolvan {

namespace {

void centre(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.adjustSize();
    const QRect frame = window.frameGeometry();
    window.move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void bringToFront(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

AppWindowFactory AppWindowFactory::placeholders()
{
    AppWindowFactory factory;
    factory.makeSettingsWindow = [] {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(Localized::General::settings());
        window->resize(640, 420);
        return window;
    };
    factory.makeAboutView = [](TolvanRouting::Router& aboutRouter) -> QWidget* {
        return new AboutView(AboutViewModel(aboutRouter));
    };
    return factory;
}

AboutRouteImpl::AboutRouteImpl(std::function<QWidget*(TolvanRouting::Router&)> makeAboutView,
    std::shared_ptr<TolvanRouting::RouterProtocol> appRouter)
    : m_makeAboutView(std::move(makeAboutView))
    , m_appRouter(std::move(appRouter))
{
}

AboutRouteImpl::~AboutRouteImpl() = default;

void AboutRouteImpl::showAbout()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_window) {
        bringToFront(*m_window);
        return;
    }
    using TolvanUI::StyleMaskBit;
    auto* window = TolvanUI::makeWindow(StyleMaskBit::Titled | StyleMaskBit::Closable
            | StyleMaskBit::FullSizeContentView,
        TolvanUI::VisualEffectMaterial::UnderWindowBackground, TolvanUI::WindowAnimationBehavior::AlertPanel);
    window->setWindowTitle(Localized::General::aboutTolvan());
    auto transition = std::make_shared<TolvanRouting::WindowTransition>(std::unique_ptr<QWidget>(window));
    // The slot is emptied on dismissal; the router (and with it the hidden
    // window) goes when the next About window replaces it or with this route.
    transition->setOnPresented([this](QWidget& shown) {
        centre(shown);
        m_window = &shown;
    });
    transition->setOnDismissed([this] { m_window = nullptr; });
    auto router = std::make_shared<TolvanRouting::Router>(transition);
    router->setRootViewController(m_makeAboutView(*router));
    m_windowRouter = router;
    m_appRouter->route(*router);
    if (m_window)
        bringToFront(*m_window);
}

SettingsRouteImpl::SettingsRouteImpl(std::function<std::unique_ptr<QWidget>()> makeSettingsWindow)
    : m_makeSettingsWindow(std::move(makeSettingsWindow))
{
}

SettingsRouteImpl::~SettingsRouteImpl() { delete m_window.data(); }

void SettingsRouteImpl::showSettings()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_window) {
        bringToFront(*m_window);
        return;
    }
    std::unique_ptr<QWidget> window = m_makeSettingsWindow();
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_window = window.release();
    centre(*m_window);
    bringToFront(*m_window);
}

} // namespace Tolvan
