#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Platform {

// Where a fetch of one zone stopped. Opaque to sync, which only stores it
// (archive()) and hands it back; a server reads the zone's epoch (a new one
// each time the zone is made) and the last sequence number delivered.
// A plain value.
class ServerChangeToken {
public:
    ServerChangeToken(QString epoch, std::int64_t sequence)
        : m_epoch(std::move(epoch))
        , m_sequence(sequence)
    {
    }

    const QString& epoch() const { return m_epoch; }
    std::int64_t sequence() const { return m_sequence; }

    QByteArray archive() const;
    // Refuses any bytes archive() would not have written.
    static Result<ServerChangeToken> unarchive(const QByteArray& data);
    // For logs: the sequence only; the epoch stays out of logs.
    QString debugText() const;

    bool operator==(const ServerChangeToken&) const = default;

private:
    QString m_epoch;
    std::int64_t m_sequence { 0 };
};

} // namespace Platform
