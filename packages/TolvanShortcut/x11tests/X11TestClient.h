#pragma once

#include <OtherX11Client.h>

#include <QProcess>
#include <QStringList>

namespace TolvanShortcut::x11test {

// Runs xdotool with the arguments; true when it ran to a clean exit.
inline bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Another X client that holds key combinations, as a desktop's own shortcut
// daemon would, and reads the modifier state the server sees.
using OtherClient = Platform::OtherX11Client;

} // namespace TolvanShortcut::x11test
