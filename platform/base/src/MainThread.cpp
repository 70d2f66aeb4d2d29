#include <Platform/MainThread.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

namespace Platform {

bool isMainThread()
{
    if (auto* application = QCoreApplication::instance())
        return QThread::currentThread() == application->thread();
    static const std::thread::id firstAsker = std::this_thread::get_id();
    return std::this_thread::get_id() == firstAsker;
}

} // namespace Platform
