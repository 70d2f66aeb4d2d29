/*
 * Provides the panel's window, which changes height by moving its top edge while the bottom edge
 * stays put. A drag calls liveResize repeatedly and then endResize, which brings the height back
 * within the limits and stores the frame; restoreFrame later reads that height back. Close
 * requests, hiding, loss of focus and screen changes go out through callbacks, so their effect is
 * up to whoever sets them.
 */
#include <TolvanApp/Panel/MainWindow.h>

#include <TolvanUI/ViewAnimation.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/PanelWindow.h>
#include <Platform/TimingFunction.h>

#include <QCloseEvent>
#include <QWindow>

#include <cmath>

namespace Tolvan {

MainWindow::MainWindow(std::shared_ptr<Platform::UserDefaults> defaults)
    : QWidget(nullptr)
    , m_defaults(std::move(defaults))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Platform::makeFloatingPanel(*this);
    setWindowTitle(QStringLiteral("Tolvan"));
}

MainWindow::~MainWindow() = default;

// Past a limit the height follows only by the square root of the excess: 100 pixels above
// kMaxHeight gives kMaxHeight + 10, and 16 below kMinHeight gives kMinHeight - 4.
int MainWindow::rubberBandHeight(int proposedHeight)
{
    // std::round takes halves away from zero.
    if (proposedHeight < kMinHeight)
        return kMinHeight - static_cast<int>(std::round(std::sqrt(double(kMinHeight - proposedHeight))));
    if (proposedHeight > kMaxHeight)
        return kMaxHeight + static_cast<int>(std::round(std::sqrt(double(proposedHeight - kMaxHeight))));
    return proposedHeight;
}

QRect MainWindow::bottomFrame(const QRect& screenGeometry, int height)
{
    return QRect(screenGeometry.x(), screenGeometry.y() + screenGeometry.height() - height, screenGeometry.width(), height);
}

void MainWindow::liveResize(QSize proposed)
{
    const QRect frame = geometry();
    const int height = rubberBandHeight(proposed.height());
    // With y 700 and height 300, a new height of 350 gives y 650, so the bottom remains at 1000.
    setGeometry(frame.x(), frame.y() + frame.height() - height, proposed.width(), height);
}

QRect MainWindow::setHeight(int height, bool animated)
{
    const QRect frame = geometry();
    const QRect target(frame.x(), frame.y() + frame.height() - height, frame.width(), height);
    TolvanUI::animate(std::nullopt, Platform::TimingFunction::easeInEaseOut(),
        animated ? TolvanUI::Animated::yes : TolvanUI::Animated::no, [&] { Platform::setFrame(*this, target); });
    // Returned for saving, because geometry() may still give a frame from the middle of the
    // animation.
    return target;
}

void MainWindow::endResize()
{
    int height = std::min(geometry().height(), kMaxHeight);
    if (height <= kMinHeight)
        height = kMinHeight;
    saveFrame(setHeight(height, true));
}

void MainWindow::resetSize()
{
    if (geometry().height() == kDefaultHeight)
        return;
    saveFrame(setHeight(kDefaultHeight, true));
}

void MainWindow::restoreFrame()
{
    // Only the height is taken from the saved frame; position and width come from the window as it
    // is. Missing and unreadable text both fall through to the default height.
    if (const auto text = m_defaults->string(QString::fromLatin1(kFrameAutosaveName))) {
        if (const auto saved = Platform::frameFromString(*text)) {
            // A frame edited by hand past the limits still gives a usable panel.
            const int height = std::clamp(saved->height(), kMinHeight, kMaxHeight);
            const QRect frame = geometry();
            setGeometry(frame.x(), frame.y() + frame.height() - height, std::max(frame.width(), 1), height);
            return;
        }
    }
    if (geometry().height() == kDefaultHeight)
        return;
    const QRect frame = geometry();
    setGeometry(frame.x(), frame.y() + frame.height() - kDefaultHeight, std::max(frame.width(), 1), kDefaultHeight);
    saveFrame();
}

void MainWindow::saveFrame()
{
    saveFrame(geometry());
}

void MainWindow::saveFrame(const QRect& frame)
{
    m_defaults->set(QString::fromLatin1(kFrameAutosaveName), Platform::frameString(frame));
}

Platform::UndoManager* MainWindow::undoManager() const
{
    return onWillReturnUndoManager ? onWillReturnUndoManager() : nullptr;
}

void MainWindow::performClose()
{
    if (onPerformClose)
        onPerformClose();
}

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        if (onDidResignKey)
            onDidResignKey();
        break;
    // The window manager's close (or Alt+F4) slides the panel out like any
    // other close.
    case QEvent::Close:
        if (event->spontaneous()) {
            // Ignoring the event stops Qt from hiding the window at once and leaves the close to
            // the callback.
            event->ignore();
            performClose();
            return true;
        }
        break;
    case QEvent::Hide:
        // A spontaneous hide comes from the window system, not from a hide() call, and is not
        // reported.
        if (!event->spontaneous() && onDidHide)
            onDidHide();
        break;
    case QEvent::Show:
        // The native window may not exist before the first show, and the property keeps later
        // shows from connecting a second time.
        if (QWindow* handle = windowHandle(); handle && !property("tolvanScreenWatch").toBool()) {
            setProperty("tolvanScreenWatch", true);
            connect(handle, &QWindow::screenChanged, this, [this] {
                if (onDidChangeScreen)
                    onDidChangeScreen();
            });
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MainWindow::setContentView(QWidget* view)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The window owns its content, so the old view is deleted here. setParent hides a widget,
    // hence the show() at the end.
    delete m_contentView;
    m_contentView = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    setFocusProxy(view);
    view->show();
}

void MainWindow::resizeEvent(QResizeEvent*)
{
    // The y is kept because the panel slides by moving its content vertically; setting it to 0
    // would disturb a running slide.
    if (m_contentView)
        m_contentView->setGeometry(0, m_contentView->y(), width(), height());
}

} // namespace Tolvan
