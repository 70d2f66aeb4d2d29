#pragma once

#include <TolvanUI/Window.h>
#include <TolvanUI/WindowPresentationMode.h>

#include <QObject>
#include <QPointer>

#include <functional>

namespace TolvanUI {

// Presents one window in one of four ways (a window, an application-modal
// window, a sheet on another window, a modal sheet) and ends each the right
// way, whether code closes it or the user presses the window's close button.
// Exactly one response goes to whoever waits: the completion given to
// showWindow, the modal run's caller, or the sheet's completion (which always
// gets the plain-ending response ModalResponse::kStop, -1000).
//
// Main thread only. Owns its window (deleted with the controller; a sheet's
// parent that is destroyed while the sheet is attached takes the window
// with it). runModal and runModalSheet block inside a nested event loop until
// close() ends them. Presenting without a window is a programming error that
// stops the process with "WindowController doesn't have a window".
class WindowController : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(int response)>;

    // Takes ownership of `window`; without one, a plain window is made when
    // the window is first needed.
    explicit WindowController(Window* window = nullptr);
    ~WindowController() override;

    static WindowController* instantiate() { return new WindowController; }
    // The controller that owns `window`, or nullptr: how a view reaches the
    // controller of the window it sits in.
    static WindowController* of(const QWidget& window);

    // Loads the window when it has not been loaded yet.
    Window* window();
    bool isWindowLoaded() const { return m_windowLoaded; }
    // Takes ownership; the previous window is deleted. Its close button then
    // ends the presentation through closeButtonAction().
    void setWindow(Window* window);

    WindowPresentationMode presentationMode() const { return m_presentationMode; }
    QWidget* presentationWindow() const { return m_presentationWindow; }
    bool hasCompletionHandler() const { return static_cast<bool>(m_completionHandler); }

    // The window's content view, as the screens set it; removed by close.
    QWidget* contentViewController() const;
    void setContentViewController(QWidget* view);

    // True when the window is loaded and visible; never loads it.
    virtual bool isWindowVisible() const;
    // Shows the window as an ordinary one; `completion` replaces any earlier
    // one and is called once by close.
    virtual void showWindow(Completion completion = {});
    virtual int runModal();
    // False, changing nothing, when the parent already holds a sheet.
    virtual bool beginSheet(QWidget& parent, Completion completion = {});
    // ModalResponse::kCancel at once when the parent already holds a sheet.
    virtual int runModalSheet(QWidget& parent);
    // Ends the presentation with the response (see the class comment).
    virtual void close(int response);

    // The window's own close, the close(_:) action and the close button all
    // end in close(0).
    void performClose();
    void closeButtonAction();

protected:
    // Makes the window when it is first needed: by default a plain titled,
    // closable, miniaturizable window. A subclass may load nothing.
    virtual void loadWindow();

private:
    Window& requireWindow();

    // Cleared when the window is destroyed elsewhere (with a sheet's parent).
    Window* m_window { nullptr };
    QPointer<QObject> m_closeRedirect;
    bool m_windowLoaded { false };
    WindowPresentationMode m_presentationMode { WindowPresentationMode::None };
    Completion m_completionHandler;
    QPointer<QWidget> m_presentationWindow;
};

} // namespace TolvanUI
