#pragma once

#include <Platform/CloudError.h>
#include <Platform/Result.h>

#include <QString>

#include <optional>

namespace Platform {

// Where a PostgreSQL sync server is and how to log in, read from the setting
// "sync-server" = postgresql://HOST[:PORT]/DB?user=NAME[&sslrootcert=PATH]
// [&sslcert=PATH&sslkey=PATH]. A plain value.
//
// A URI with a password, or with an sslmode other than verify-full, is
// refused: the password lives in the keyring, and a TLS mode that leaves the
// server's identity unchecked is never used. A host that is a folder (a Unix
// socket) needs no TLS.
struct PostgresServerSettings {
    QString host;
    int port { 5432 };
    QString database;
    QString user;
    QString rootCertificate; // the system's CA bundle when the URI names none
    QString clientCertificate; // with clientKey: log in by certificate, no password
    QString clientKey;

    bool usesClientCertificate() const { return !clientCertificate.isEmpty(); }
    bool isUnixSocket() const { return host.startsWith(QLatin1Char('/')); }
    // SHA-256 (hex) of host, port, database and user: the account's identity.
    QString identityToken() const;
    // "postgresql://HOST:PORT/DB": what the keyring files the password under.
    QString serverWithoutQuery() const;

    // Refuses what the setting must not hold; the error text never repeats
    // the URI.
    static Result<PostgresServerSettings> parse(const QString& uri);
    // A client key readable by anyone but its owner is refused (9).
    std::optional<CloudError> checkClientKey() const;

    bool operator==(const PostgresServerSettings&) const = default;
};

inline constexpr const char* kPostgresSystemRootCertificates = "/etc/ssl/certs/ca-certificates.crt";

} // namespace Platform
