#include <TolvanApp/Shell/URLCommand.h>

#include <QUrl>

namespace Tolvan {

std::optional<URLCommand> urlCommand(const QString& link)
{
    static const QString kScheme = QStringLiteral("tolvan:");
    if (!link.startsWith(kScheme, Qt::CaseSensitive))
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString command = url.host(QUrl::FullyDecoded).isEmpty() ? url.path(QUrl::FullyDecoded) : url.host();
    if (command == QLatin1String("preferences"))
        return URLCommand::OpenSettings;
    if (command == QLatin1String("about"))
        return URLCommand::ShowAbout;
    return std::nullopt;
}

} // namespace Tolvan
