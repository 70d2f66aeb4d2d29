#include <TolvanApp/Shell/TolvanStackWindowController.h>

#include <TolvanApp/Shell/ShellWindows.h>
#include <TolvanApp/Shell/TolvanStackViewController.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/UserDefaults.h>
#include <Platform/WindowLevel.h>
#include <Platform/WindowPresentation.h>

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

namespace Tolvan {

namespace {

// The status level: above the main panel's floating level.
constexpr int kStatusWindowLevel = 25;

// On every desktop: _NET_WM_DESKTOP 0xFFFFFFFF, as the window manager reads it
// when the window is mapped.
void showOnEveryDesktop(QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window.windowHandle() == nullptr)
        return;
    // The offscreen platform answers as X11 without a connection.
    xcb_connection_t* connection = x11->connection();
    if (connection == nullptr)
        return;
    const QByteArray name = QByteArrayLiteral("_NET_WM_DESKTOP");
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    if (atom == nullptr)
        return;
    const std::uint32_t everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.windowHandle()->winId()), atom->atom,
        XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    std::free(atom);
    xcb_flush(connection);
}

} // namespace

TolvanStackWindowController::TolvanStackWindowController(std::shared_ptr<Platform::UserDefaults> defaults)
    : m_defaults(std::move(defaults))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    m_window->setObjectName(QStringLiteral("TolvanStack"));
    m_window->setWindowTitle(QStringLiteral("Tolvan Stack"));
    m_content = new TolvanStackViewController(m_defaults, Platform::Scheduler::main(), m_window);
    m_content->setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is always as high as its rows and header ask, shrinking
    // with the stack as well as growing: a taller window would hand the
    // difference to the header.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_content);
    Platform::setWindowLevel(*m_window, kStatusWindowLevel);
    Platform::setMovableByBackground(*m_window, true);
    QObject::connect(m_content, &TolvanStackViewController::closeRequested, m_window, [this] { close(); });
}

TolvanStackWindowController::~TolvanStackWindowController()
{
    delete m_window.data();
}

TolvanStackViewController* TolvanStackWindowController::viewController() const
{
    return m_content;
}

void TolvanStackWindowController::show(std::function<void()> onClosed)
{
    m_onClosed = std::move(onClosed);
    m_window->adjustSize();
    const auto value = m_defaults->value(QString::fromLatin1(kFrameKey));
    const QString stored = value && value->asString() ? *value->asString() : QString();
    const QStringList parts = stored.split(u' ');
    bool placed = false;
    if (parts.size() == 2) {
        bool xRead = false;
        bool yRead = false;
        const QPoint origin(parts[0].toInt(&xRead), parts[1].toInt(&yRead));
        if (xRead && yRead && QGuiApplication::screenAt(origin) != nullptr) {
            m_window->move(origin);
            placed = true;
        }
    }
    if (!placed) {
        // Top right of the screen, clear of a top bar.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        m_window->move(area.right() - kWidth - 24, area.top() + 48);
    }
    Platform::showWithoutActivating(*m_window);
    showOnEveryDesktop(*m_window);
}

bool TolvanStackWindowController::isVisible() const
{
    const QWidget* window = m_window.data();
    return window != nullptr && window->isVisible();
}

void TolvanStackWindowController::saveFrame()
{
    if (!m_window)
        return;
    const QPoint origin = m_window->pos();
    m_defaults->set(QString::fromLatin1(kFrameKey),
        Platform::DefaultsValue(QStringLiteral("%1 %2").arg(origin.x()).arg(origin.y())));
}

void TolvanStackWindowController::close()
{
    if (!m_window)
        return;
    saveFrame();
    m_window->hide();
    // The content (and with it Ctrl+V) goes once the event loop is back: a
    // close may come from inside the content's own paste.
    QWidget* window = m_window;
    m_window = nullptr;
    window->deleteLater();
    if (auto onClosed = std::exchange(m_onClosed, {}))
        onClosed();
}

std::unique_ptr<StackPanelControl> makeStackPanel()
{
    return std::make_unique<TolvanStackWindowController>(Platform::UserDefaults::standard());
}

} // namespace Tolvan
