/*
 * Plays the desktop's notification server: each slot records its call for the test to inspect, and
 * nothing is displayed.
 */
#include "FakeNotificationServer.h"

namespace Platform::Testing {

QStringList FakeNotificationServer::GetCapabilities()
{
    ++capabilityCalls;
    return capabilities;
}

uint FakeNotificationServer::Notify(const QString& appName, uint replacesId, const QString& icon,
    const QString& summary, const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
{
    shown.push_back({ appName, replacesId, icon, summary, body, actions, hints, timeout });
    // The call is recorded first, so the first id is 1 + 100 = 101.
    return static_cast<uint>(shown.size()) + 100;
}

void FakeNotificationServer::CloseNotification(uint id) { closed.push_back(id); }

} // namespace Platform::Testing
