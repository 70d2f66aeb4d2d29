/*
 * Answers whether the app starts at login and changes that through the login item. Registered
 * means enabled, with a readable desktop file that is not marked hidden.
 */
#include <TolvanApp/Settings/SettingsRoles.h>

#include <TolvanApp/Shell/LoginItem.h>

#include <QFile>

namespace Tolvan {

LoginItemRegistrationImpl::LoginItemRegistrationImpl(std::shared_ptr<LoginItem> loginItem)
    : m_loginItem(std::move(loginItem))
{
}

bool LoginItemRegistrationImpl::isRegistered() const
{
    if (!m_loginItem->isEnabled())
        return false;
    // An entry the user (or a desktop's settings) marked Hidden=true counts
    // as removed, as the session's autostart reads it.
    QFile file(m_loginItem->desktopFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kMaxEntryBytes = 64 * 1024;
    const QByteArray bytes = file.read(kMaxEntryBytes);
    bool inEntry = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // Only keys of this group count; Hidden=true under another header is passed over.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // A position above 0 demands a key before the sign, and lines without one give -1. Spaces
        // are trimmed, so "Hidden = true" matches, but "True" does not.
        if (inEntry && equals > 0 && line.left(equals).trimmed() == "Hidden" && line.mid(equals + 1).trimmed() == "true")
            return false;
    }
    return true;
}

Platform::Status LoginItemRegistrationImpl::setRegistered(bool registered)
{
    return m_loginItem->setEnabled(registered);
}

} // namespace Tolvan
