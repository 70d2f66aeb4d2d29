#include <TolvanApp/Panel/MainWindowController.h>

#include <TolvanApp/DIRegistrations.h>
#include <TolvanApp/Panel/ClosedStateManager.h>
#include <TolvanApp/Panel/MainMenu.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/MainWindow.h>
#include <TolvanApp/Panel/ResizeHandle.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanDI/DI.h>
#include <TolvanUI/ViewAnimation.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/Compositor.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/ModalRun.h>
#include <Platform/PanelWindow.h>
#include <Platform/Sheet.h>
#include <Platform/TimingFunction.h>
#include <Platform/UndoManager.h>

#include <QApplication>
#include <QScreen>
#include <QWindow>

namespace Tolvan {

namespace {

const Platform::TimingFunction& slideInTiming()
{
    // Control points given as 32-bit floats, as the curve was tuned.
    static const Platform::TimingFunction timing(0.2f, 0.8f, 0.2f, 1.0f);
    return timing;
}

} // namespace

MainWindowController::MainWindowController()
    : MainWindowController(Options {})
{
}

MainWindowController::MainWindowController(Options options)
    : m_options(std::move(options))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_options.defaults)
        m_options.defaults = Platform::UserDefaults::standard();
    if (!m_options.hasCompositor)
        m_options.hasCompositor = [] { return Platform::hasCompositor(); };
    if (!m_options.screen)
        m_options.screen = [] { return Platform::screenUnderPointer(); };
    if (!m_options.activate)
        m_options.activate = [](QWidget& window) {
            window.winId();
            TolvanDI::DI::resolve(Tolvan::applicationActivation)->activate(*window.windowHandle());
        };
    if (!m_options.deactivate)
        m_options.deactivate = [] { TolvanDI::DI::resolve(Tolvan::applicationActivation)->deactivate(); };
    if (!m_options.giveFocusBackIfLost)
        m_options.giveFocusBackIfLost = [] { TolvanDI::DI::resolve(Tolvan::applicationActivation)->giveFocusBackIfLost(); };
    if (!m_options.isActive) {
        m_options.isActive = [](QWidget& window) {
            window.winId();
            return TolvanDI::DI::resolve(Tolvan::applicationActivation)->isActive(*window.windowHandle());
        };
    }
    if (!m_options.model.scheduler)
        m_options.model.scheduler = m_options.scheduler;
    m_undoManager = m_options.undoManager ? m_options.undoManager : TolvanDI::DI::resolve(TolvanCore::undoManager);

    m_mainViewModel = std::make_unique<MainViewModel>(std::move(m_options.model));
    m_mainView = new MainView(*m_mainViewModel);
    m_window = new MainWindow(m_options.defaults);
    m_window->setContentView(m_mainView);
    const bool translucent = m_options.hasCompositor();
    m_window->setAttribute(Qt::WA_TranslucentBackground, translucent);
    m_mainView->setTranslucent(translucent);
    m_window->restoreFrame();

    auto* handle = new ResizeHandle(m_mainView);
    handle->setGeometry(0, 0, m_mainView->width(), ResizeHandle::kHeight);
    handle->raise();
    m_mainView->installEventFilter(this);
    m_resizeHandle = handle;
    QPointer<MainWindow> window(m_window);
    handle->onLiveResize = [window](QSize size) {
        if (window)
            window->liveResize(size);
    };
    handle->onEndResize = [window] {
        if (window)
            window->endResize();
    };
    handle->onResetSize = [window] {
        if (window)
            window->resetSize();
    };

    m_closedStateManager = std::make_unique<ClosedStateManager>(*m_mainViewModel, m_options.scheduler);

    QPointer<MainWindowController> weak(this);
    // Checked on the next turn of the event loop: the keyboard often leaves
    // because someone is hiding the window (a paste hands the keyboard back
    // that way), and closing inside that hide would hide it a second time
    // half-way through the first.
    m_window->onDidResignKey = [weak] {
        if (auto* self = weak.data()) {
            QMetaObject::invokeMethod(
                self,
                [weak] {
                    if (auto* later = weak.data())
                        later->resignKeyCheck();
                },
                Qt::QueuedConnection);
        }
    };
    m_window->onDidChangeScreen = [weak] {
        if (auto* self = weak.data())
            self->screenCheck();
    };
    m_window->onPerformClose = [weak] {
        if (auto* self = weak.data())
            self->close();
    };
    m_window->onDidHide = [weak] {
        if (auto* self = weak.data())
            self->windowDidHide();
    };
    m_window->onWillReturnUndoManager = [weak]() -> Platform::UndoManager* {
        auto* self = weak.data();
        return self ? self->m_undoManager.get() : nullptr;
    };
    m_mainView->onPerformClose = [window] {
        if (window)
            window->performClose();
    };
    addMainMenuShortcuts(*m_window);
}

MainWindowController::~MainWindowController()
{
    m_window->onDidHide = nullptr;
    delete m_window;
}

bool MainWindowController::isWindowVisible() const
{
    return m_window->isVisible();
}

bool MainWindowController::hasKeyboard() const
{
    return m_window->isVisible() && m_options.isActive(*m_window);
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The handle spans the top of the content, above everything else.
    if (watched == m_mainView && event->type() == QEvent::Resize && m_resizeHandle) {
        m_resizeHandle->setGeometry(0, 0, m_mainView->width(), ResizeHandle::kHeight);
        m_resizeHandle->raise();
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowController::showWindow()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QScreen* screen = m_options.screen();
    if (!screen)
        return;
    const int height = m_window->height();
    const QRect frame = MainWindow::bottomFrame(screen->geometry(), height);
    m_window->setGeometry(frame);
    m_closedStateManager->stop();
    const std::uint64_t slide = ++m_slideGeneration;
    m_closing = false;
    m_givesFocusBack = false;
    m_mainView->setGeometry(0, height, frame.width(), height);
    // Shown as a widget first: a window that someone else hid through its
    // native window (a paste does) and that only the native window showed
    // again would keep the widget's hidden state, and a later hide would do
    // nothing.
    m_window->show();
    m_options.activate(*m_window);
    m_mainView->setFocus(Qt::OtherFocusReason);
    m_originalScreen = screen;
    QPointer<MainWindowController> weak(this);
    TolvanUI::animate(kSlideInDuration, slideInTiming(),
        m_options.hasCompositor() ? TolvanUI::Animated::yes : TolvanUI::Animated::no,
        [&] { Platform::setFrame(*m_mainView, QRect(0, 0, frame.width(), height)); },
        [weak, slide] {
            if (auto* self = weak.data(); self && self->m_slideGeneration == slide) {
                self->isVisible = true;
                self->m_mainView->didOpen();
            }
        });
}

void MainWindowController::close()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_window->isVisible() || m_closing)
        return;
    m_mainView->setFocus(Qt::OtherFocusReason);
    m_closedStateManager->start();
    m_closing = true;
    m_givesFocusBack = m_window->isActiveWindow();
    const std::uint64_t slide = ++m_slideGeneration;
    const QRect content = m_mainView->geometry();
    QPointer<MainWindowController> weak(this);
    TolvanUI::animate(kSlideOutDuration, Platform::TimingFunction::easeInEaseOut(),
        m_options.hasCompositor() ? TolvanUI::Animated::yes : TolvanUI::Animated::no,
        [&] { Platform::setFrame(*m_mainView, QRect(0, content.height(), content.width(), content.height())); },
        [weak, slide] {
            if (auto* self = weak.data(); self && self->m_slideGeneration == slide)
                self->finishClosing();
        });
}

void MainWindowController::finishClosing()
{
    m_finishingClose = true;
    if (m_givesFocusBack)
        m_options.deactivate();
    m_window->hide();
    // The panel lost the keyboard before it closed. To another window, that
    // window keeps it; but it may have gone to no window at all (the desktop,
    // a window the window manager does not name, or the panel itself as it
    // unmapped), where typing and copying would find nobody in front.
    if (!m_givesFocusBack)
        m_options.giveFocusBackIfLost();
    m_finishingClose = false;
    m_originalScreen = nullptr;
    m_closing = false;
    m_givesFocusBack = false;
    isVisible = false;
}

void MainWindowController::windowDidHide()
{
    if (m_finishingClose)
        return;
    // Hidden from elsewhere (a paste hands the keyboard back by hiding the
    // window): the panel is closed all the same.
    ++m_slideGeneration;
    if (!m_closing)
        m_closedStateManager->start();
    m_originalScreen = nullptr;
    m_closing = false;
    m_givesFocusBack = false;
    if (isVisible.value())
        isVisible = false;
}

void MainWindowController::resignKeyCheck()
{
    // The keyboard came back before the check ran.
    if (m_window->isActiveWindow())
        return;
    // Our own dialogs over the panel keep it: a window-modal one on it, or
    // any application-modal one.
    if (Platform::attachedSheet(*m_window) || Platform::modalRunDepth() > 0 || QApplication::activeModalWidget())
        return;
    close();
}

void MainWindowController::screenCheck()
{
    QScreen* screen = m_window->windowHandle() ? m_window->windowHandle()->screen() : nullptr;
    if (!screen || !m_originalScreen || screen == m_originalScreen)
        return;
    m_window->setGeometry(MainWindow::bottomFrame(screen->geometry(), m_window->height()));
    m_originalScreen = screen;
}

} // namespace Tolvan
