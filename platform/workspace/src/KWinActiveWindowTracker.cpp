#include "KWinActiveWindowTracker.h"

#include <Platform/MainThreadCheck.h>
#include <Platform/SystemLog.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>

namespace Platform {

namespace {

constexpr const char* kScriptingPath = "/Scripting";
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";
constexpr const char* kScriptInterface = "org.kde.kwin.Script";
constexpr int kCallTimeoutMs = 5000;

const SystemLogger& logger()
{
    static const SystemLogger logger("app.tolvan.Tolvan", "KWinWindows");
    return logger;
}

QDBusMessage callScripting(const QDBusConnection& bus, const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KWinActiveWindowTracker::kService),
        QString::fromLatin1(kScriptingPath), QString::fromLatin1(kScriptingInterface), method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

bool isReply(const QDBusMessage& message) { return message.type() == QDBusMessage::ReplyMessage; }

} // namespace

QString KWinActiveWindowTracker::scriptText(const QString& service)
{
    // KWin 6 names windows "window" and hands over strings; KWin 5 names
    // them "client" and hands the resource class over as bytes.
    QString script = QStringLiteral(R"(// Reports the active window to the program that loaded this script.
function text(value) {
    if (value === undefined || value === null)
        return "";
    if (value instanceof ArrayBuffer)
        return String.fromCharCode.apply(null, new Uint8Array(value));
    return String(value);
}
function report(window) {
    callDBus("@SERVICE@", "@PATH@", "app.tolvan.Tolvan.KWinWindows", "Activated",
        window ? text(window.desktopFileName) : "",
        window ? text(window.resourceClass) : "",
        window ? text(window.pid) : "");
}
var activated = workspace.windowActivated !== undefined ? workspace.windowActivated : workspace.clientActivated;
activated.connect(report);
report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
)");
    script.replace(QStringLiteral("@SERVICE@"), service);
    script.replace(QStringLiteral("@PATH@"), QString::fromLatin1(kObjectPath));
    return script;
}

std::unique_ptr<KWinActiveWindowTracker> KWinActiveWindowTracker::open(QDBusConnection bus, const QString& scriptFolder)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(QString::fromLatin1(kService));
    if (!owner.isValid() || owner.value().isEmpty())
        return nullptr;
    std::unique_ptr<KWinActiveWindowTracker> tracker(new KWinActiveWindowTracker(bus));
    tracker->m_kwinOwner = owner.value();
    if (!tracker->m_bus.registerObject(QString::fromLatin1(kObjectPath), tracker.get(),
            QDBusConnection::ExportScriptableSlots)) {
        logger().write(LogType::Error, "Could not offer the object KWin reports to");
        return nullptr;
    }
    if (!tracker->load(scriptFolder))
        return nullptr;
    return tracker;
}

KWinActiveWindowTracker::KWinActiveWindowTracker(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    m_watcher = new QDBusServiceWatcher(QString::fromLatin1(kService), m_bus,
        QDBusServiceWatcher::WatchForOwnerChange, this);
    // A KWin that restarts comes without our script: the window it last
    // named is no longer known to be active.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            m_kwinOwner = newOwner;
            m_isLoaded = false;
            take(std::nullopt);
        });
}

KWinActiveWindowTracker::~KWinActiveWindowTracker()
{
    unload();
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool KWinActiveWindowTracker::load(const QString& scriptFolder)
{
    QFile file(QDir(scriptFolder).filePath(QStringLiteral("kwin-front-window.js")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(scriptText(m_bus.baseService()).toUtf8()) < 0) {
        logger().write(LogType::Error, "Could not write the script for KWin");
        return false;
    }
    file.close();

    const QString plugin = QString::fromLatin1(kPluginName);
    // One left behind by a program that ended without unloading it would
    // keep reporting to a name nobody holds, and blocks the name.
    const QDBusMessage loaded = callScripting(m_bus, QStringLiteral("isScriptLoaded"), { plugin });
    if (isReply(loaded) && !loaded.arguments().isEmpty() && loaded.arguments().constFirst().toBool())
        callScripting(m_bus, QStringLiteral("unloadScript"), { plugin });

    const QDBusMessage load = callScripting(m_bus, QStringLiteral("loadScript"), { file.fileName(), plugin });
    const int id = isReply(load) && !load.arguments().isEmpty() ? load.arguments().constFirst().toInt() : -1;
    if (id < 0) {
        logger().write(LogType::Error, "KWin did not load the script: " + load.errorName().toStdString());
        return false;
    }
    m_isLoaded = true;
    // KWin 6 offers each script at /Scripting/Script<id>, KWin 5 at /<id>.
    for (const QString& path : { QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id) }) {
        const QDBusMessage run = m_bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                                QString::fromLatin1(kScriptInterface), QStringLiteral("run")),
            QDBus::Block, kCallTimeoutMs);
        if (isReply(run)) {
            logger().write(LogType::Info, "KWin reports the active window");
            return true;
        }
    }
    logger().write(LogType::Error, "KWin did not run the script");
    unload();
    return false;
}

void KWinActiveWindowTracker::unload()
{
    if (!std::exchange(m_isLoaded, false))
        return;
    callScripting(m_bus, QStringLiteral("unloadScript"), { QString::fromLatin1(kPluginName) });
}

std::optional<QString> KWinActiveWindowTracker::activeAppId() const
{
    if (!m_active)
        return std::nullopt;
    return m_active->appId;
}

void KWinActiveWindowTracker::Activated(const QString& desktopFileName, const QString& resourceClass,
    const QString& processIdentifier, const QDBusMessage& message)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (message.service() != m_kwinOwner || m_kwinOwner.isEmpty()) {
        logger().write(LogType::Error, "Refused a window report that did not come from KWin");
        return;
    }
    const qint64 pid = processIdentifier.toLongLong();
    if (desktopFileName.isEmpty() && resourceClass.isEmpty() && pid <= 0) {
        take(std::nullopt);
        return;
    }
    take(ActiveWindow { desktopFileName.isEmpty() ? resourceClass : desktopFileName, pid });
}

void KWinActiveWindowTracker::take(std::optional<ActiveWindow> window)
{
    if (window == m_active)
        return;
    m_active = std::move(window);
    if (logger().isEnabled(LogType::Debug))
        logger().write(LogType::Debug,
            m_active ? "KWin names the active window " + (m_active->appId.isEmpty() ? std::string("(no name)") : m_active->appId.toStdString())
                     : std::string("KWin names no active window"));
    if (m_active && m_active->processIdentifier != QCoreApplication::applicationPid()) {
        m_lastForeignAppId = m_active->appId;
        m_lastForeignActivation = std::chrono::steady_clock::now();
    }
    // A listener may remove itself while it runs.
    const auto listeners = m_changeListeners;
    for (const auto& [id, listener] : listeners)
        listener();
}

int KWinActiveWindowTracker::addChangeListener(std::function<void()> listener)
{
    const int id = m_nextChangeListener++;
    m_changeListeners.emplace(id, std::move(listener));
    return id;
}

void KWinActiveWindowTracker::removeChangeListener(int id) { m_changeListeners.erase(id); }

} // namespace Platform
