#include <TolvanApp/Shell/BusThreadRelease.h>

#include <QDBusConnectionInterface>
#include <QMetaObject>
#include <QThread>

#include <memory>

namespace Tolvan {

void releaseOnBusThread(const QDBusConnection& bus, QDBusMessage& message, ReleaseWait wait)
{
    // The bus layer's own object for the daemon lives on the connection's
    // thread; a peer connection has none, and there it is let go here.
    QObject* onBusThread = bus.interface();
    if (onBusThread == nullptr || onBusThread->thread() == QThread::currentThread()) {
        message = QDBusMessage();
        return;
    }
    auto held = std::make_shared<QDBusMessage>(std::move(message));
    message = QDBusMessage();
    // Emptied in the call, not when the call is destroyed: whichever thread
    // ends up destroying it holds nothing then.
    QMetaObject::invokeMethod(
        onBusThread, [held] { *held = QDBusMessage(); },
        wait == ReleaseWait::Yes ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

} // namespace Tolvan
