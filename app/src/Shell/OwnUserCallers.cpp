#include <TolvanApp/Shell/OwnUserCallers.h>

#include <TolvanApp/Shell/BusThreadRelease.h>

#include <Platform/MainThreadCheck.h>

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>
#include <QTimer>

#include <unistd.h>

namespace Tolvan {

OwnUserCallers::UserOf OwnUserCallers::askingOver(QDBusConnection queries)
{
    return [queries = std::move(queries)](const QString& caller) -> std::optional<uint> {
        QDBusConnectionInterface* daemon = queries.interface();
        if (daemon == nullptr)
            return std::nullopt;
        const QDBusReply<uint> uid = daemon->serviceUid(caller);
        return uid.isValid() ? std::optional<uint>(uid.value()) : std::nullopt;
    };
}

OwnUserCallers::OwnUserCallers(QDBusConnection bus, UserOf userOf)
    : m_bus(std::move(bus))
    , m_userOf(userOf ? std::move(userOf) : askingOver(m_bus))
{
}

bool OwnUserCallers::admits(const QDBusMessage& call)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The bus layer holds the call until the slot that asks here returns:
    // a copy outlives that hold and is let go after it, on the bus's thread
    // (unless a later holder, the automation queue, still has it).
    QTimer::singleShot(0, [bus = m_bus, held = call]() mutable { releaseOnBusThread(bus, held); });
    if (isOwnUser(call.service()))
        return true;
    call.setDelayedReply(true);
    m_bus.send(call.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Not the user of this Tolvan")));
    return false;
}

// A unique name keeps its process for the life of the bus: the last caller
// found to be ours is not asked about again (a script's burst comes from
// one connection).
bool OwnUserCallers::isOwnUser(const QString& caller)
{
    if (!caller.isEmpty() && caller == m_lastOwnCaller)
        return true;
    const std::optional<uint> user = m_userOf(caller);
    if (!user || *user != ::getuid())
        return false;
    m_lastOwnCaller = caller;
    return true;
}

} // namespace Tolvan
