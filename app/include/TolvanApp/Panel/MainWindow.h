#pragma once


#include <Platform/UserDefaults.h>

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {
class UndoManager;
}

namespace Tolvan {

// The panel window: a floating strip across the bottom of a screen (frameless,
// above other windows, no taskbar entry, on every desktop). Only its height
// varies, between kMinHeight and kMaxHeight, through the resize handle; the
// bottom edge stays put, so it grows and shrinks at the top. The height is
// kept as a frame string in the defaults under kFrameAutosaveName.
//
// Main thread only. Owned by its controller; the callbacks are the
// controller's and do nothing once it has cleared them.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultHeight = 332;
    static constexpr int kMinHeight = 252;
    static constexpr int kMaxHeight = 412;
    static constexpr const char* kFrameAutosaveName = "TolvanAppMainWindow_NSWindowFrameAutosaveName";

    explicit MainWindow(std::shared_ptr<Platform::UserDefaults> defaults);
    ~MainWindow() override;

    std::function<void()> onDidResignKey;
    std::function<void()> onDidChangeScreen;
    std::function<void()> onPerformClose;
    // The window was hidden, by us or by whoever took the keyboard back.
    std::function<void()> onDidHide;
    std::function<Platform::UndoManager*()> onWillReturnUndoManager;

    // The height a drag proposes, as shown while the mouse is down: beyond a
    // limit the panel follows with a square-root rubber band.
    static int rubberBandHeight(int proposedHeight);

    // Sets the frame at once, keeping the bottom edge, with the width given.
    void liveResize(QSize proposed);
    // Settles the height inside the limits (animated) and saves it.
    void endResize();
    // Back to the default height (animated) and saved; nothing at that height.
    void resetSize();

    // Reads the saved frame; without one the height becomes the default and
    // that is saved (nothing is saved when it already is the default).
    void restoreFrame();
    void saveFrame();

    // The view filling the window; the window owns it. Its vertical offset
    // is the slide's to set: a resize keeps it.
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);

    // The window's undo manager: the controller's answer, or none.
    Platform::UndoManager* undoManager() const;
    // Sends close to the controller, whatever asked.
    void performClose();

    // The frame on the bottom edge of `screenGeometry` with that height.
    static QRect bottomFrame(const QRect& screenGeometry, int height);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Returns the frame it ends on.
    QRect setHeight(int height, bool animated);
    // An animated change is saved with the frame it ends on.
    void saveFrame(const QRect& frame);

    std::shared_ptr<Platform::UserDefaults> m_defaults;
    QPointer<QWidget> m_contentView;
};

} // namespace Tolvan
