/*
 * Shows the About and Settings windows, at most one of each per route: a route raises the window
 * it has recorded and otherwise builds a new one. The two differ in ownership. The About window
 * belongs to a transition held by its router and is only hidden when dismissed, while the Settings
 * window is deleted when it closes.
 */
#include <TolvanApp/Tray/AppRoutes.h>

#include <TolvanApp/Panel/MainMenu.h>
#include <TolvanApp/Settings/SettingsWindows.h>

#include <Platform/UserDefaults.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanRouting/WindowTransition.h>
#include <TolvanUI/VisualEffectMaterial.h>
#include <TolvanUI/Window.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

namespace Tolvan {

namespace {

void centre(QWidget& window)
{
    // A window without a screen goes to the primary one; with no screen at all it stays where it
    // is.
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size has to be settled before the frame is measured. A frame of 400 by 300 around the
    // centre (960, 540) then gets its top left corner at (760, 390).
    window.adjustSize();
    const QRect frame = window.frameGeometry();
    window.move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace

AppWindowFactory AppWindowFactory::program()
{
    AppWindowFactory factory;
    factory.makeSettingsWindow = [] {
        return makeSettingsTopLevelWindow(programSettingsEnvironment(Platform::UserDefaults::standard()));
    };
    factory.makeAboutView = [](TolvanRouting::Router& aboutRouter) -> QWidget* { return makeAboutContent(aboutRouter); };
    factory.addWindowKeys = [](QWidget& window) { addMainMenuShortcuts(window); };
    return factory;
}

AboutRouteImpl::AboutRouteImpl(std::function<QWidget*(TolvanRouting::Router&)> makeAboutView,
    std::shared_ptr<TolvanRouting::RouterProtocol> appRouter, std::function<void(QWidget&)> addWindowKeys)
    : m_makeAboutView(std::move(makeAboutView))
    , m_appRouter(std::move(appRouter))
    , m_addWindowKeys(std::move(addWindowKeys))
{
}

AboutRouteImpl::~AboutRouteImpl() = default;

void AboutRouteImpl::showAbout()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_window) {
        Platform::showAndActivate(*m_window);
        return;
    }
    using TolvanUI::StyleMaskBit;
    // No one owns this window until the transition takes it over below. The shortcut is its child
    // and goes with it.
    auto* window = TolvanUI::makeWindow(StyleMaskBit::Titled | StyleMaskBit::Closable
            | StyleMaskBit::FullSizeContentView,
        TolvanUI::VisualEffectMaterial::UnderWindowBackground, TolvanUI::WindowAnimationBehavior::AlertPanel);
    window->setWindowTitle(Localized::General::aboutTolvan());
    // Nothing in the window takes Escape, which closes it as it closes a
    // dialog; the close goes through the transition like the close button's.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
    if (m_addWindowKeys)
        m_addWindowKeys(*window);
    auto transition = std::make_shared<TolvanRouting::WindowTransition>(std::unique_ptr<QWidget>(window));
    // The slot is emptied on dismissal; the router (and with it the hidden
    // window) goes when the next About window replaces it or with this route.
    transition->setOnPresented([this](QWidget& shown) {
        centre(shown);
        m_window = &shown;
    });
    transition->setOnDismissed([this] { m_window = nullptr; });
    auto router = std::make_shared<TolvanRouting::Router>(transition);
    // The content gets the router of its own window, and it has to be in place before the
    // application's router presents that window.
    router->setRootViewController(m_makeAboutView(*router));
    m_windowRouter = router;
    m_appRouter->route(*router);
    // m_window is set by the presented callback, so it is still null here if nothing has been
    // presented yet.
    if (m_window)
        Platform::showAndActivate(*m_window);
}

SettingsRouteImpl::SettingsRouteImpl(std::function<std::unique_ptr<QWidget>()> makeSettingsWindow,
    std::function<void(QWidget&)> addWindowKeys)
    : m_makeSettingsWindow(std::move(makeSettingsWindow))
    , m_addWindowKeys(std::move(addWindowKeys))
{
}

// An open window has no other owner. If it has already closed, the pointer is null and the delete
// does nothing.
SettingsRouteImpl::~SettingsRouteImpl() { delete m_window.data(); }

void SettingsRouteImpl::showSettings()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_window) {
        Platform::showAndActivate(*m_window);
        return;
    }
    std::unique_ptr<QWidget> window = m_makeSettingsWindow();
    if (!window)
        return;
    // Closing deletes the window, and no code here resets m_window: it has to be a pointer that
    // turns null by itself, or the next call would raise a deleted window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (m_addWindowKeys)
        m_addWindowKeys(*window);
    m_window = window.release();
    centre(*m_window);
    Platform::showAndActivate(*m_window);
}

} // namespace Tolvan
