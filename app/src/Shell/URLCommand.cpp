/*
 * Turns a tolvan: link into a command, or into nothing when the link is malformed or its word
 * unknown. The word comes from the host as written, or from the path if there is no host, and is
 * compared with letter case counting.
 */
#include <TolvanApp/Shell/URLCommand.h>

#include <QUrl>

#include <algorithm>

namespace Tolvan {

namespace {

// The host as written (QUrl lower-cases it): the authority after "//" up to
// the path, query or fragment, without user information and port.
QString writtenHost(const QString& afterScheme)
{
    if (!afterScheme.startsWith(QLatin1String("//")))
        return {};
    const QString rest = afterScheme.mid(2);
    qsizetype end = rest.size();
    for (const QChar stop : { u'/', u'?', u'#' }) {
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            end = std::min(end, at);
    }
    QString host = rest.left(end);
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    // "about:80" is cut to "about", while a bracketed IPv6 host such as "[::1]" keeps its colons.
    if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0 && !host.endsWith(u']'))
        host.truncate(colon);
    return host;
}

} // namespace

std::optional<URLCommand> urlCommand(const QString& link)
{
    static const QString kScheme = QStringLiteral("tolvan:");
    if (!link.startsWith(kScheme, Qt::CaseSensitive))
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString host = writtenHost(link.mid(kScheme.size()));
    const QString command = host.isEmpty() ? url.path(QUrl::FullyDecoded) : host;
    if (command == QLatin1String("preferences"))
        return URLCommand::OpenSettings;
    if (command == QLatin1String("about"))
        return URLCommand::ShowAbout;
    return std::nullopt;
}

} // namespace Tolvan
