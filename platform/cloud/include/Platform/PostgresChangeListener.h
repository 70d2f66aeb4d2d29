#pragma once

#include <Platform/CloudError.h>
#include <Platform/PostgresServerSettings.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
class QSocketNotifier;

namespace Platform {

// Hears the change notices of one PostgreSQL role: its own connection that
// has the server LISTEN on the role's channel (named by a secret that only
// the role's own sessions can read) and wakes on the socket, without blocking the main thread. A notice from our
// own device is skipped; any other only says that a fetch is due. After a
// lost connection it connects again with back-off (first retry, doubling up
// to the maximum) and then gives one notice, since changes may have been
// missed meanwhile.
//
// Main thread only; owned by its registration (a plain QObject: it has no
// signals, only its socket and timer connections). The password is asked for on
// a worker thread (a keyring may wait for the user to unlock it). `onFailure`
// runs once when no login is possible at all (no password in the keyring,
// a refused client key); otherwise failures are retried. No callback runs
// after destruction.
class PostgresChangeListener final : public QObject {
public:
    using PasswordSource = std::function<std::optional<QString>()>;
    struct Options {
        std::chrono::milliseconds firstRetry { 500 };
        std::chrono::milliseconds maximumRetry { 30000 };
    };

    PostgresChangeListener(PostgresServerSettings settings, PasswordSource password, QString device,
        std::function<void()> onChange, std::function<void(const CloudError&)> onFailure, Options options,
        QObject* parent = nullptr);
    ~PostgresChangeListener() override;

    bool isListening() const { return m_state == State::Listening; }

private:
    enum class State { Idle, AskingPassword, Connecting, Subscribing, Listening, Failed };
    struct Mailbox;

    void start();
    void connectWith(const std::optional<QString>& password);
    void pollConnect();
    void readSocket();
    void watch(bool forWriting);
    void lost();
    void fail(const CloudError& error);

    PostgresServerSettings m_settings;
    PasswordSource m_password;
    QString m_device;
    std::function<void()> m_onChange;
    std::function<void(const CloudError&)> m_onFailure;
    Options m_options;
    State m_state { State::Idle };
    pg_conn* m_connection { nullptr };
    QSocketNotifier* m_notifier { nullptr };
    QTimer m_retry;
    std::chrono::milliseconds m_nextDelay;
    bool m_hasListened { false };
    std::shared_ptr<Mailbox> m_mailbox;
};

} // namespace Platform
