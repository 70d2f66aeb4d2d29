/*
 * Turns starting at login on or off by writing or deleting one desktop entry in the user's
 * autostart folder. The presence of that file is the whole state: nothing is cached, so isEnabled
 * looks at the disk on each call. forCurrentUser works out the folder and the program path, and
 * setEnabled writes the path through the escaping of execValue.
 */
#include <TolvanApp/Shell/LoginItem.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

namespace Tolvan {

LoginItem LoginItem::forCurrentUser()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, as the XDG base directory rules ask.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    // canonicalFilePath is empty when the link cannot be resolved to an existing file; then Qt's
    // own idea of the path is used.
    QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        program = QCoreApplication::applicationFilePath();
    return LoginItem(config + QStringLiteral("/autostart"), program);
}

LoginItem::LoginItem(QString autostartFolder, QString executablePath)
    : m_autostartFolder(std::move(autostartFolder))
    , m_executablePath(std::move(executablePath))
{
}

QString LoginItem::desktopFilePath() const
{
    return m_autostartFolder + QStringLiteral("/tolvan.desktop");
}

bool LoginItem::isEnabled() const
{
    return QFileInfo::exists(desktopFilePath());
}

QString LoginItem::execValue(const QString& executablePath)
{
    // The quoting rule first (a backslash before ", `, $ and \ inside double
    // quotes), then the string rule (each backslash doubled); a field code
    // sign is written twice.
    QString quoted;
    // This pass must come before the doubling below, which also doubles the backslashes added
    // here. A path /a$b%c becomes /a\$b%c, then /a\\$b%c, then /a\\$b%%c; one backslash in the
    // path ends as four.
    for (const QChar character : executablePath) {
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
            quoted += u'\\';
        quoted += character;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

Platform::Status LoginItem::setEnabled(bool isEnabled)
{
    if (!isEnabled) {
        QFile file(desktopFilePath());
        // An entry that is already gone counts as success.
        if (file.exists() && !file.remove())
            return Platform::posixError(EIO, "Cannot remove the autostart entry: " + file.errorString().toStdString());
        return {};
    }
    if (!QDir().mkpath(m_autostartFolder))
        return Platform::posixError(EIO, "Cannot make the autostart folder");
    QSaveFile file(desktopFilePath());
    if (!file.open(QIODevice::WriteOnly))
        return Platform::posixError(EIO, "Cannot write the autostart entry: " + file.errorString().toStdString());
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tolvan\n"
                                         "Exec=%1\n"
                                         "Icon=tolvan\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(m_executablePath));
    // The result needs no check here: commit fails if a write failed, and the old entry then stays
    // in place.
    file.write(entry.toUtf8());
    if (!file.commit())
        return Platform::posixError(EIO, "Cannot write the autostart entry: " + file.errorString().toStdString());
    return {};
}

} // namespace Tolvan
