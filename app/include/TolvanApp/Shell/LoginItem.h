#pragma once

#include <Platform/Result.h>

#include <QString>

namespace Tolvan {

// Opening Tolvan at login: the desktop entry `tolvan.desktop` in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart), which the session starts at
// login. Switching on writes it atomically (a temporary file renamed over
// it); switching off removes it. Its Exec is the given program's absolute
// path, quoted and escaped as desktop entries want.
//
// Any thread; holds only the two paths. A failure to write or remove comes
// back as a Posix error and leaves the earlier file as it was.
class LoginItem {
public:
    // The autostart folder of $XDG_CONFIG_HOME (else ~/.config), and this
    // process's own program.
    static LoginItem forCurrentUser();
    LoginItem(QString autostartFolder, QString executablePath);

    QString desktopFilePath() const;
    bool isEnabled() const;
    [[nodiscard]] Platform::Status setEnabled(bool isEnabled);

    // The Exec value that starts `executablePath` with no arguments.
    static QString execValue(const QString& executablePath);

private:
    QString m_autostartFolder;
    QString m_executablePath;
};

} // namespace Tolvan
