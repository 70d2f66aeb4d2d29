#include "FakeDesktopPortal.h"

#include "FakePortalAdaptors.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <future>

namespace Platform {

namespace {

namespace Portal = DesktopPortal;

QString senderElement(const QDBusMessage& message)
{
    QString sender = message.service();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    return sender.replace(u'.', u'_');
}

QString requestPathFor(const QDBusMessage& message, const QVariantMap& options)
{
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
        .arg(senderElement(message), options.value(QStringLiteral("handle_token")).toString());
}

// The Response goes out after the method's reply, as a real portal's does
// once its dialog is answered.
void respondLater(QDBusConnection bus, const QString& requestPath, uint code, QVariantMap results)
{
    QTimer::singleShot(0, [bus, requestPath, code, results = std::move(results)]() mutable {
        QDBusMessage signal = QDBusMessage::createSignal(requestPath, QString::fromLatin1(Portal::kRequestInterface),
            QStringLiteral("Response"));
        signal << code << results;
        bus.send(signal);
    });
}

// Makes the session object at the path the client asked for.
QString makeSession(QDBusConnection& bus, FakeDesktopPortal::State& state, QObject* owner, const QDBusMessage& message,
    const QVariantMap& options)
{
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                             .arg(senderElement(message), options.value(QStringLiteral("session_handle_token")).toString());
    auto* object = new QObject(owner);
    new FakePortalSession(object, state);
    bus.registerObject(path, object, QDBusConnection::ExportAdaptors);
    return path;
}

} // namespace

void FakePortalSession::Close()
{
    std::lock_guard lock(m_state.mutex);
    ++m_state.sessionsClosed;
}

QDBusObjectPath FakeGlobalShortcuts::CreateSession(const QVariantMap& options, const QDBusMessage& message)
{
    const QString session = makeSession(m_bus, m_state, this, message, options);
    {
        std::lock_guard lock(m_state.mutex);
        ++m_state.sessionsCreated;
    }
    const QString request = requestPathFor(message, options);
    respondLater(m_bus, request, 0, { { QStringLiteral("session_handle"), session } });
    return QDBusObjectPath(request);
}

QDBusObjectPath FakeGlobalShortcuts::BindShortcuts(const QDBusObjectPath& session,
    const Portal::ShortcutList& shortcuts, const QString&, const QVariantMap& options, const QDBusMessage& message)
{
    const QString request = requestPathFor(message, options);
    std::lock_guard lock(m_state.mutex);
    m_state.bindCalls.push_back(shortcuts);
    if (m_state.refuseBinding) {
        respondLater(m_bus, request, 1, {});
        return QDBusObjectPath(request);
    }
    Portal::ShortcutList answer;
    m_state.boundSession = session.path();
    m_state.boundShortcuts.clear();
    for (const Portal::Shortcut& shortcut : shortcuts) {
        QString trigger = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
        const auto set = m_state.triggers.find(shortcut.id);
        if (set != m_state.triggers.end()) {
            if (set->second.omit)
                continue;
            trigger = set->second.description;
        }
        QVariantMap properties { { QStringLiteral("description"), shortcut.properties.value(QStringLiteral("description")) },
            { QStringLiteral("trigger_description"), trigger } };
        m_state.boundShortcuts[shortcut.id] = properties;
        answer.push_back({ shortcut.id, properties });
    }
    respondLater(m_bus, request, 0, { { QStringLiteral("shortcuts"), QVariant::fromValue(answer) } });
    return QDBusObjectPath(request);
}

void FakeGlobalShortcuts::ConfigureShortcuts(const QDBusObjectPath&, const QString&, const QVariantMap&,
    const QDBusMessage& message)
{
    if (version() < 2) {
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
        return;
    }
    std::lock_guard lock(m_state.mutex);
    ++m_state.configureCalls;
}

void FakeGlobalShortcuts::activate(const QString& id)
{
    QString session;
    {
        std::lock_guard lock(m_state.mutex);
        session = m_state.boundSession;
    }
    for (const char* name : { "Activated", "Deactivated" }) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(Portal::kObjectPath),
            QString::fromLatin1(Portal::kGlobalShortcutsInterface), QString::fromLatin1(name));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1000) << QVariantMap {};
        m_bus.send(signal);
    }
}

void FakeGlobalShortcuts::changeTrigger(const QString& id, const QString& description)
{
    Portal::ShortcutList shortcuts;
    QString session;
    {
        std::lock_guard lock(m_state.mutex);
        m_state.boundShortcuts[id][QStringLiteral("trigger_description")] = description;
        for (const auto& [shortcutID, properties] : m_state.boundShortcuts)
            shortcuts.push_back({ shortcutID, properties });
        session = m_state.boundSession;
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(Portal::kObjectPath),
        QString::fromLatin1(Portal::kGlobalShortcutsInterface), QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
    m_bus.send(signal);
}

QDBusObjectPath FakeRemoteDesktop::CreateSession(const QVariantMap& options, const QDBusMessage& message)
{
    const QString session = makeSession(m_bus, m_state, this, message, options);
    const QString request = requestPathFor(message, options);
    respondLater(m_bus, request, 0, { { QStringLiteral("session_handle"), session } });
    return QDBusObjectPath(request);
}

QDBusObjectPath FakeRemoteDesktop::SelectDevices(const QDBusObjectPath& session, const QVariantMap& options,
    const QDBusMessage& message)
{
    {
        std::lock_guard lock(m_state.mutex);
        m_state.selections[session.path()] = options;
    }
    const QString request = requestPathFor(message, options);
    respondLater(m_bus, request, 0, {});
    return QDBusObjectPath(request);
}

QDBusObjectPath FakeRemoteDesktop::Start(const QDBusObjectPath& session, const QString&, const QVariantMap& options,
    const QDBusMessage& message)
{
    const QString request = requestPathFor(message, options);
    std::lock_guard lock(m_state.mutex);
    const QVariantMap selection = m_state.selections[session.path()];
    FakeDesktopPortal::StartCall call;
    call.restoreToken = selection.value(QStringLiteral("restore_token")).toString();
    call.persistMode = selection.value(QStringLiteral("persist_mode")).toUInt();
    call.deviceTypes = selection.value(QStringLiteral("types")).toUInt();
    // A token is good once, as the portals keep it.
    const bool isRestored = !call.restoreToken.isEmpty() && m_state.issuedTokens.contains(call.restoreToken)
        && m_state.usedTokens.insert(call.restoreToken).second;
    call.askedUser = !isRestored;
    m_state.startCalls.push_back(call);
    if (!isRestored && !m_state.grant) {
        respondLater(m_bus, request, 1, {});
        return QDBusObjectPath(request);
    }
    m_state.startedSessions.insert(session.path());
    QVariantMap results { { QStringLiteral("devices"), QVariant(call.deviceTypes) } };
    if (call.persistMode != 0) {
        const QString token = QStringLiteral("restore-%1").arg(m_state.issuedTokens.size() + 1);
        m_state.issuedTokens.push_back(token);
        results.insert(QStringLiteral("restore_token"), token);
    }
    respondLater(m_bus, request, 0, results);
    return QDBusObjectPath(request);
}

void FakeRemoteDesktop::NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap&, int keysym,
    uint state, const QDBusMessage& message)
{
    std::lock_guard lock(m_state.mutex);
    if (!m_state.startedSessions.contains(session.path())) {
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Session not started")));
        return;
    }
    m_state.keysyms.push_back({ keysym, state == 1 });
}

namespace {

class PortalThread final : public QThread {
public:
    explicit PortalThread(FakeDesktopPortal::State& state)
        : m_state(state)
    {
    }

    std::future<bool> ready() { return m_ready.get_future(); }

protected:
    void run() override
    {
        Portal::registerTypes();
        const QString name = QStringLiteral("tolvan-fake-portal");
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            auto root = std::make_unique<QObject>();
            if (m_state.options.globalShortcuts) {
                auto* shortcuts = new FakeGlobalShortcuts(root.get(), bus, m_state);
                std::lock_guard lock(m_state.mutex);
                m_state.shortcutsAdaptor = shortcuts;
            }
            if (m_state.options.remoteDesktop)
                new FakeRemoteDesktop(root.get(), bus, m_state);
            // Tests of several processes share the session bus: each waits in
            // the name's queue until the one before it lets go.
            bool ok = bus.isConnected()
                && bus.registerObject(QString::fromLatin1(Portal::kObjectPath), root.get(), QDBusConnection::ExportAdaptors);
            if (ok) {
                const QString service = QString::fromLatin1(Portal::kService);
                bus.interface()->registerService(service, QDBusConnectionInterface::QueueService,
                    QDBusConnectionInterface::DontAllowReplacement);
                QDeadlineTimer deadline(60000);
                while (bus.interface()->serviceOwner(service).value() != bus.baseService() && !deadline.hasExpired())
                    QThread::msleep(5);
                ok = bus.interface()->serviceOwner(service).value() == bus.baseService();
            }
            m_ready.set_value(ok);
            if (ok)
                exec();
            bus.unregisterService(QString::fromLatin1(Portal::kService));
            bus.unregisterObject(QString::fromLatin1(Portal::kObjectPath), QDBusConnection::UnregisterTree);
            {
                std::lock_guard lock(m_state.mutex);
                m_state.shortcutsAdaptor = nullptr;
            }
        }
        QDBusConnection::disconnectFromBus(name);
    }

private:
    FakeDesktopPortal::State& m_state;
    std::promise<bool> m_ready;
};

} // namespace


FakeDesktopPortal::FakeDesktopPortal(Options options)
    : m_state(std::make_unique<State>())
{
    m_state->options = options;
    auto* thread = new PortalThread(*m_state);
    std::future<bool> ready = thread->ready();
    thread->start();
    const bool running = ready.get();
    m_thread.reset(thread);
    m_isRunning = running;
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    m_thread->quit();
    m_thread->wait();
}

bool FakeDesktopPortal::isRunning() const { return m_isRunning; }

void FakeDesktopPortal::refuseBinding(bool refuse)
{
    std::lock_guard lock(m_state->mutex);
    m_state->refuseBinding = refuse;
}

void FakeDesktopPortal::setTrigger(const QString& id, const QString& description, bool omit)
{
    std::lock_guard lock(m_state->mutex);
    m_state->triggers[id] = { description, omit };
}

std::vector<DesktopPortal::ShortcutList> FakeDesktopPortal::bindCalls() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->bindCalls;
}

int FakeDesktopPortal::sessionsCreated() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->sessionsCreated;
}

int FakeDesktopPortal::sessionsClosed() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->sessionsClosed;
}

int FakeDesktopPortal::configureCalls() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->configureCalls;
}

namespace {

void onPortalThread(FakeDesktopPortal::State& state, const std::function<void(FakeGlobalShortcuts&)>& work)
{
    QObject* adaptor = nullptr;
    {
        std::lock_guard lock(state.mutex);
        adaptor = state.shortcutsAdaptor;
    }
    if (!adaptor)
        return;
    QMetaObject::invokeMethod(
        adaptor, [adaptor, &work] { work(*static_cast<FakeGlobalShortcuts*>(adaptor)); }, Qt::BlockingQueuedConnection);
}

} // namespace

void FakeDesktopPortal::activate(const QString& id)
{
    onPortalThread(*m_state, [&](FakeGlobalShortcuts& shortcuts) { shortcuts.activate(id); });
}

void FakeDesktopPortal::changeTrigger(const QString& id, const QString& description)
{
    onPortalThread(*m_state, [&](FakeGlobalShortcuts& shortcuts) { shortcuts.changeTrigger(id, description); });
}

void FakeDesktopPortal::setConsent(bool grant)
{
    std::lock_guard lock(m_state->mutex);
    m_state->grant = grant;
}

std::vector<FakeDesktopPortal::StartCall> FakeDesktopPortal::startCalls() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->startCalls;
}

std::vector<FakeDesktopPortal::Keysym> FakeDesktopPortal::keysyms() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->keysyms;
}

QStringList FakeDesktopPortal::issuedTokens() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->issuedTokens;
}

bool FakeDesktopPortal::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace Platform
