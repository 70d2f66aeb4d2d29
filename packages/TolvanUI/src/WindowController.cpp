/*
 * Holds one window and runs it in one of several presentations: plain, modal, sheet or modal
 * sheet. The window is made on first use, and setWindow() is where it is adopted, marked with a
 * back pointer and wired so that its close button ends in close(). The show methods record the
 * presentation mode, and close() reads that mode to decide how to undo the presentation before it
 * calls the stored handler and resets the state. The methods that load, present or close the
 * window check for the main thread.
 */
#include <TolvanUI/WindowController.h>

#include <Platform/Fatal.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/ModalRun.h>
#include <Platform/Sheet.h>
#include <Platform/WindowPresentation.h>

#include <QVariant>

namespace TolvanUI {

namespace {

constexpr const char* kNoWindow = "WindowController doesn't have a window";
constexpr const char* kControllerProperty = "tolvanWindowController";

} // namespace

WindowController::WindowController(Window* window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (window)
        setWindow(window);
}

// Deleting the window emits destroyed() while this object's body still runs, so the lambda from
// setWindow() clears m_window. The handler is dropped first so that nothing on that path can call
// it.
WindowController::~WindowController()
{
    // An attached sheet leaves its parent with the window; nobody is told.
    m_completionHandler = nullptr;
    delete m_window;
}

// Loads lazily. The flag goes up before loadWindow() so that a loadWindow() that itself calls
// window() gets the current pointer and not endless recursion. A window destroyed elsewhere isn't
// made again: the flag stays true and this returns null.
Window* WindowController::window()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_windowLoaded) {
        m_windowLoaded = true;
        loadWindow();
    }
    return m_window;
}

void WindowController::loadWindow()
{
    setWindow(makePlainWindow(StyleMaskBit::Titled | StyleMaskBit::Closable | StyleMaskBit::Miniaturizable,
        WindowAnimationBehavior::Default));
}

// Passing null counts as loading too, so a later window() returns null and makes no default
// window. Setting the window already held returns before the cleanup, which would otherwise
// schedule that same window for deletion.
void WindowController::setWindow(Window* window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_windowLoaded = true;
    if (window == m_window)
        return;
    // The old redirect goes before the new window is wired, so a close request on the outgoing
    // window no longer reaches this controller.
    delete m_closeRedirect.data();
    if (Window* old = m_window) {
        old->setProperty(kControllerProperty, QVariant());
        old->deleteLater();
    }
    m_window = window;
    if (window) {
        window->setProperty(kControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
        // The comparison matters because a replaced window dies later, through deleteLater(). By
        // then m_window holds its successor, which the old window's signal must not clear.
        connect(window, &QObject::destroyed, this, [this, window] {
            if (m_window == window)
                m_window = nullptr;
        });
        m_closeRedirect = Platform::redirectCloseRequests(*window, [guard = QPointer(this)] {
            if (guard)
                guard->closeButtonAction();
        });
    }
}

WindowController* WindowController::of(const QWidget& window)
{
    // Cleared when the controller lets the window go; the controller deletes
    // the window it holds, so the pointer never outlives it.
    return qobject_cast<WindowController*>(window.property(kControllerProperty).value<QObject*>());
}

// Reads m_window directly and so doesn't load a window, unlike the setter, which goes through
// window().
QWidget* WindowController::contentViewController() const { return m_window ? m_window->contentView() : nullptr; }

// The view is taken over even without a window: it is deleted then, so the caller must not go on
// using it.
void WindowController::setContentViewController(QWidget* view)
{
    if (Window* window = this->window())
        window->setContentView(view);
    else
        delete view;
}

bool WindowController::isWindowVisible() const { return m_windowLoaded && m_window && m_window->isVisible(); }

Window& WindowController::requireWindow()
{
    Window* loaded = window();
    if (!loaded)
        Platform::fatalError(kNoWindow);
    return *loaded;
}

void WindowController::showWindow(Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_presentationMode = WindowPresentationMode::Window;
    m_completionHandler = std::move(completion);
    Window* shown = window();
    if (!shown)
        return;
    // Modality left by an earlier presentation is reset, but just while hidden, since Qt applies a
    // modality change when the window is next shown.
    if (!shown->isVisible())
        shown->setWindowModality(Qt::NonModal);
    Platform::showAndActivate(*shown);
}

// The mode must be set before the call blocks, because close() runs inside the nested loop and
// needs ModalWindow to reach stopModal().
int WindowController::runModal()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Window& modal = requireWindow();
    m_presentationMode = WindowPresentationMode::ModalWindow;
    return Platform::runModal(modal);
}

bool WindowController::beginSheet(QWidget& parent, Completion completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Window& sheet = requireWindow();
    // The completion goes to the platform and not into m_completionHandler. When the sheet can't
    // begin, mode and parent stay as they were.
    if (!Platform::beginSheet(sheet, parent, std::move(completion)))
        return false;
    m_presentationMode = WindowPresentationMode::Sheet;
    m_presentationWindow = &parent;
    return true;
}

int WindowController::runModalSheet(QWidget& parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Window& sheet = requireWindow();
    if (!Platform::beginSheet(sheet, parent))
        return Platform::ModalResponse::kCancel;
    m_presentationMode = WindowPresentationMode::ModalSheet;
    m_presentationWindow = &parent;
    return Platform::runModalLoop();
}

void WindowController::close(int response)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    switch (m_presentationMode) {
    case WindowPresentationMode::None:
    case WindowPresentationMode::Window:
        if (m_window)
            m_window->close();
        break;
    case WindowPresentationMode::ModalWindow:
        if (m_window)
            m_window->close();
        Platform::stopModal(response);
        break;
    case WindowPresentationMode::Sheet:
        if (m_presentationWindow && m_window)
            Platform::endSheet(*m_window);
        break;
    // stopModal() stands outside the check, so the loop started by runModalSheet() ends even when
    // the parent or the window is already gone.
    case WindowPresentationMode::ModalSheet:
        if (m_presentationWindow && m_window)
            Platform::endSheet(*m_window);
        Platform::stopModal(response);
        break;
    }
    // Taken first: the handler may present the window again.
    auto completion = std::move(m_completionHandler);
    m_completionHandler = nullptr;
    if (completion)
        completion(response);
    m_presentationMode = WindowPresentationMode::None;
    if (m_window)
        m_window->setContentView(nullptr);
    m_presentationWindow = nullptr;
}

void WindowController::performClose() { close(Platform::ModalResponse::kCancel); }

void WindowController::closeButtonAction() { performClose(); }

} // namespace TolvanUI
