/*
 * Puts up a short-lived panel near the bottom of the primary screen and takes it away again. show
 * has makeWindow build the window around the hosting view, places it, shows it without activation
 * and starts a timer on the window itself. That timer leads to fadeOut, whose completion orders
 * the window out, and the window then releases itself. Main thread only.
 */
#include <TolvanUI/OSDService.h>

#include <TolvanUI/OSDHostingView.h>
#include <TolvanUI/OSDWindow.h>
#include <TolvanUI/ViewAnimation.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/VisualEffectView.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/Compositor.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/WindowLevel.h>
#include <Platform/WindowPresentation.h>
#include <Platform/WindowShape.h>

#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>

namespace TolvanUI {

OSDService::OSDService(Platform::Scheduler& scheduler)
    : m_scheduler(scheduler)
{
}

OSDService::~OSDService() = default;

OSDWindow* OSDService::makeWindow(const OSDView& view)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* window = new OSDWindow(m_scheduler);
    Platform::setWindowLevel(*window, Platform::WindowLevel::kScreenSaver);
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    const bool compositing = Platform::hasCompositor();
    // Translucency needs a compositor. Without one the corners are cut by a window mask instead,
    // set after adjustSize so that the window already has its final size.
    window->setAttribute(Qt::WA_TranslucentBackground, compositing);

    auto* effect = new VisualEffectView(VisualEffectMaterial::HUDWindow, VisualEffectBlendingMode::BehindWindow,
        VisualEffectState::Active, false);
    effect->setCornerRadius(kCornerRadius);
    // The click closure sits in a view inside this window, so it holds a QPointer, which reads
    // null once the window is gone. The delayed click is one of the window's own timers, and
    // release waits for it even if the fade ends first.
    QPointer<OSDWindow> guarded(window);
    auto onClick = view.onClick;
    auto* hosting = new OSDHostingView(view, [guarded, onClick] {
        if (guarded && onClick)
            guarded->runAfter(kClickDelay, onClick);
    });
    addSubview(*effect, hosting, [&] {
        const XXLayoutAnchorProvider anchors(hosting);
        return LayoutBuilder::buildBlock(anchors.pinEdges(effect), anchors.size(kSide, kSide));
    });
    window->setContentView(effect);
    // Solved by hand because the window is not shown yet, and show needs its real height to place
    // it.
    window->layout()->activate();
    window->adjustSize();

    if (!compositing)
        Platform::setRoundedWindowMask(*window, kCornerRadius);
    return window;
}

void OSDService::show(const QString& systemSymbolName, const std::optional<QString>& title,
    const std::optional<QString>& subtitle, std::function<void()> onClick)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    OSDWindow* window = makeWindow(OSDView { systemSymbolName, title, subtitle, std::move(onClick) });
    Platform::centerOnScreen(*window);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Qt's y grows downwards: the window's top sits its height plus the
        // offset above the screen's bottom edge.
        const QRect frame = screen->geometry();
        // The x from centring is kept. With a screen at y 0 and 1080 high, an offset of 100 and a
        // window 200 high, the top lands at 780.
        window->move(window->x(), frame.y() + frame.height() - kBottomOffset - window->height());
    }
    Platform::showWithoutActivating(*window);
    window->raise();
    window->runAfter(kVisibleDuration, [window] { fadeOut(*window); });
}

void OSDService::fadeOut(OSDWindow& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QPointer<OSDWindow> guarded(&window);
    animate(kFadeDuration, Platform::TimingFunction::easeOut(), Animated::yes,
        [&] { Platform::setWindowOpacity(window, 0.0); },
        [guarded] {
            if (guarded)
                guarded->orderOut();
        });
}

} // namespace TolvanUI
