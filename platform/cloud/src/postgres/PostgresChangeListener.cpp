/*
 * Holds one libpq connection that waits for the server's change notifications and calls onChange
 * when another device caused one. A worker thread fetches the password if one is needed; from
 * there a socket notifier drives the connection through Connecting, Subscribing and Listening.
 * lost() closes it and tries again after a growing delay, while fail() closes it for good and
 * reports the error.
 */
#include <Platform/PostgresChangeListener.h>

#include "PostgresConnection.h"
#include <Platform/MainThreadCheck.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QThreadPool>

#include <mutex>

namespace Platform {

// Lets a worker post the password back only while the listener exists.
struct PostgresChangeListener::Mailbox {
    // Held across both the check of target and the post to it, so the listener cannot go away
    // between the two.
    std::mutex mutex;
    PostgresChangeListener* target { nullptr };
};

PostgresChangeListener::PostgresChangeListener(PostgresServerSettings settings, PasswordSource password,
    QString device, std::function<void()> onChange, std::function<void(const CloudError&)> onFailure,
    Options options, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_password(std::move(password))
    , m_device(std::move(device))
    , m_onChange(std::move(onChange))
    , m_onFailure(std::move(onFailure))
    , m_options(options)
    , m_nextDelay(options.firstRetry)
    , m_mailbox(std::make_shared<Mailbox>())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_mailbox->target = this;
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PostgresChangeListener::start);
    // Deferred to the event loop, so a refusal in start() cannot call onFailure before the
    // constructor has returned.
    QTimer::singleShot(0, this, &PostgresChangeListener::start);
}

PostgresChangeListener::~PostgresChangeListener()
{
    {
        // Waits for a worker that is just posting; later ones find no target. A call already
        // queued is dropped by Qt, as the listener is its context object.
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->target = nullptr;
    }
    delete m_notifier;
    if (m_connection)
        PQfinish(m_connection);
}

void PostgresChangeListener::start()
{
    if (auto refused = m_settings.checkClientKey())
        return fail(*refused);
    if (m_settings.usesClientCertificate() || m_settings.isUnixSocket())
        return connectWith(std::nullopt);
    m_state = State::AskingPassword;
    QThreadPool::globalInstance()->start([mailbox = m_mailbox, source = m_password] {
        // Runs before the lock is taken, so a slow password source does not hold up the
        // destructor.
        std::optional<QString> password = source ? source() : std::nullopt;
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->target)
            return;
        auto* target = mailbox->target;
        QMetaObject::invokeMethod(
            target, [target, password] { target->connectWith(password); }, Qt::QueuedConnection);
    });
}

void PostgresChangeListener::connectWith(const std::optional<QString>& password)
{
    if (!password && !m_settings.usesClientCertificate() && !m_settings.isUnixSocket())
        return fail(makeCloudError(CloudErrorCode::NotAuthenticated, "no password in the keyring"));
    auto keywords = PostgresConnection::connectionKeywords(m_settings);
    if (password)
        keywords.emplace_back("password", password->toUtf8());
    // These pointers lead into the byte arrays in keywords, which must stay unchanged until libpq
    // has made its own copies in the call below.
    std::vector<const char*> names;
    std::vector<const char*> values;
    for (const auto& [name, value] : keywords) {
        names.push_back(name.constData());
        values.push_back(value.constData());
    }
    names.push_back(nullptr);
    values.push_back(nullptr);
    m_connection = PQconnectStartParams(names.data(), values.data(), 0);
    for (auto& [name, value] : keywords)
        value.fill('\0');
    if (!m_connection || PQstatus(m_connection) == CONNECTION_BAD)
        return lost();
    logServerNotices(m_connection);
    m_state = State::Connecting;
    // libpq wants the first wait after starting a connection to be for writing, before the first
    // poll.
    watch(true);
}

void PostgresChangeListener::watch(bool forWriting)
{
    delete m_notifier;
    m_notifier = nullptr;
    // Asked for anew each time, because libpq may switch to another socket while it connects.
    const int socket = PQsocket(m_connection);
    if (socket < 0)
        return lost();
    m_notifier = new QSocketNotifier(socket, forWriting ? QSocketNotifier::Write : QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        if (m_state == State::Connecting)
            pollConnect();
        else
            readSocket();
    });
}

void PostgresChangeListener::pollConnect()
{
    switch (PQconnectPoll(m_connection)) {
    case PGRES_POLLING_READING:
        return watch(false);
    case PGRES_POLLING_WRITING:
        return watch(true);
    case PGRES_POLLING_OK: {
        // The server names the channel: its secret part never passes
        // through a statement of ours.
        if (!PQsendQuery(m_connection, "SELECT cloud_api.listen_for_changes()"))
            return lost();
        m_state = State::Subscribing;
        return watch(false);
    }
    default: {
        // Only a refused login ends the listener; other connection failures are retried.
        const CloudError error = cloudErrorForFailedConnection(m_connection);
        if (error.code == CloudErrorCode::NotAuthenticated)
            return fail(error);
        return lost();
    }
    }
}

void PostgresChangeListener::readSocket()
{
    if (!PQconsumeInput(m_connection))
        return lost();
    // Takes results only while that cannot block. A null result marks the end of the query, and
    // results after the subscription's first are just cleared.
    while (!PQisBusy(m_connection)) {
        PGresult* result = PQgetResult(m_connection);
        if (!result)
            break;
        const bool listened = PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
        if (m_state != State::Subscribing)
            continue;
        if (!listened)
            return lost();
        m_state = State::Listening;
        // The delay falls back here and not on connecting, so a server that accepts and then drops
        // the connection is still retried ever more slowly.
        m_nextDelay = m_options.firstRetry;
        // After a reconnect, changes may have come and gone unheard.
        if (std::exchange(m_hasListened, true) && m_onChange)
            m_onChange();
    }
    // However many notifications are waiting, onChange runs once for them. A payload that is not
    // JSON or names no device differs from a non-empty m_device and so counts as a change.
    bool heard = false;
    while (PGnotify* notice = PQnotifies(m_connection)) {
        const QJsonObject payload = QJsonDocument::fromJson(QByteArray(notice->extra)).object();
        PQfreemem(notice);
        if (payload.value("device").toString() != m_device)
            heard = true;
    }
    if (PQstatus(m_connection) == CONNECTION_BAD)
        return lost();
    if (heard && m_onChange)
        m_onChange();
}

void PostgresChangeListener::lost()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_connection)
        PQfinish(m_connection);
    m_connection = nullptr;
    m_state = State::Idle;
    // Uses the current delay, then doubles it up to the maximum: a first delay of 1 s with a
    // maximum of 5 s waits 1, 2, 4, 5, 5 s.
    m_retry.start(m_nextDelay);
    m_nextDelay = std::min(m_nextDelay * 2, m_options.maximumRetry);
}

void PostgresChangeListener::fail(const CloudError& error)
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_connection)
        PQfinish(m_connection);
    m_connection = nullptr;
    m_state = State::Failed;
    // Taking the callback out first means that a failure is reported at most once.
    if (auto onFailure = std::exchange(m_onFailure, nullptr))
        onFailure(error);
}

} // namespace Platform
