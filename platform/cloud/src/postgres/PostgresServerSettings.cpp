/*
 * Turns a postgresql URI into connection settings, refusing one that carries a password, another
 * TLS mode than verify-full or a parameter it does not know. The parser fills the fields without
 * touching the disk; the other methods read them, to derive strings that name the server or to
 * look at the client key's file.
 */
#include <Platform/PostgresServerSettings.h>

#include <QCryptographicHash>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

Error refused(const char* why) { return cloudLayerError(CloudErrorCode::InvalidArguments, why); }

} // namespace

QString PostgresServerSettings::identityToken() const
{
    // The newlines keep neighbouring fields apart: without them host "db1" with port 5432 and host
    // "db" with port 15432 would both start "db15432" and could share a token. Certificates stay
    // out, so changing them keeps the token.
    const QString joined = host + QLatin1Char('\n') + QString::number(port) + QLatin1Char('\n') + database
        + QLatin1Char('\n') + user;
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString PostgresServerSettings::serverWithoutQuery() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(isUnixSocket() ? QString() : host);
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database);
    return url.toString();
}

Result<PostgresServerSettings> PostgresServerSettings::parse(const QString& uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("postgresql"))
        return refused("the sync server is not a valid postgresql URI");
    if (!url.password().isEmpty())
        return refused("the sync server URI holds a password; keep it in the keyring instead");
    if (!url.userName().isEmpty())
        return refused("the sync server URI names its user before the host; use ?user=NAME");
    const QUrlQuery query(url);
    PostgresServerSettings settings;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("user"))
            settings.user = value;
        else if (key == QLatin1String("sslrootcert"))
            settings.rootCertificate = value;
        else if (key == QLatin1String("sslcert"))
            settings.clientCertificate = value;
        else if (key == QLatin1String("sslkey"))
            settings.clientKey = value;
        else if (key == QLatin1String("sslmode")) {
            // The mode is checked but not stored, since one value is accepted; a URI without
            // sslmode passes too.
            if (value != QLatin1String("verify-full"))
                return refused("the sync server URI asks for a TLS mode other than verify-full");
        } else if (key == QLatin1String("password"))
            return refused("the sync server URI holds a password; keep it in the keyring instead");
        else
            return refused("the sync server URI has an unknown parameter");
    }
    settings.host = url.host(QUrl::FullyDecoded);
    if (settings.host.isEmpty() && query.hasQueryItem(QStringLiteral("host")))
        settings.host = query.queryItemValue(QStringLiteral("host"));
    settings.port = url.port(5432);
    // Drops the leading slash: "/notes" gives "notes", while "/a/b" gives "a/b", which the next
    // check refuses.
    settings.database = url.path(QUrl::FullyDecoded).mid(1);
    if (settings.host.isEmpty() || settings.database.isEmpty() || settings.database.contains(QLatin1Char('/'))
        || settings.user.isEmpty())
        return refused("the sync server URI needs a host, a database and ?user=NAME");
    // True when exactly one of the two is set.
    if (settings.clientCertificate.isEmpty() != settings.clientKey.isEmpty())
        return refused("the sync server URI names sslcert and sslkey together or neither");
    if (settings.rootCertificate.isEmpty())
        settings.rootCertificate = QString::fromLatin1(kPostgresSystemRootCertificates);
    return settings;
}

std::optional<CloudError> PostgresServerSettings::checkClientKey() const
{
    if (clientKey.isEmpty())
        return std::nullopt;
    struct stat info {};
    if (::stat(QFile::encodeName(clientKey).constData(), &info) != 0)
        return makeCloudError(CloudErrorCode::NotAuthenticated, "client key missing");
    // The mask 077 keeps the group and other bits: 0600 leaves 0 and passes, 0640 leaves 040 and
    // is refused. stat() follows symbolic links, so the owner and mode are those of the target.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return makeCloudError(CloudErrorCode::NotAuthenticated, "client key must be the user's own and mode 0600");
    return std::nullopt;
}

} // namespace Platform
