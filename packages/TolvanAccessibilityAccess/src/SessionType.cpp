#include <TolvanAccessibilityAccess/SessionType.h>

#include <QString>
#include <QtGlobal>

namespace TolvanAccessibilityAccess {

bool isNativeWaylandSession()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        return true;
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace TolvanAccessibilityAccess
