#include <Platform/DispatchQueue.h>

#include <Platform/Fatal.h>
#include <Platform/MainThread.h>

#include <QCoreApplication>
#include <QMetaObject>

namespace Platform {

namespace {

// The Qt event loop as a queue. Items posted from any thread run in posting
// order on the main thread once the loop turns.
class MainQueue final : public DispatchQueue {
public:
    // DispatchQueue
    const std::string& label() const override { return m_label; }

    void async(std::function<void()> work) override
    {
        QMetaObject::invokeMethod(application(), std::move(work), Qt::QueuedConnection);
    }

    void sync(const std::function<void()>& work) override
    {
        if (isCurrent()) {
            work();
            return;
        }
        QMetaObject::invokeMethod(application(), [&work] { work(); }, Qt::BlockingQueuedConnection);
    }

    bool isCurrent() const override { return isMainThread(); }

private:
    static QCoreApplication* application()
    {
        auto* instance = QCoreApplication::instance();
        if (!instance)
            fatalError("The main queue needs a Qt application object");
        return instance;
    }

    std::string m_label { "main" };
};

} // namespace

DispatchQueue& DispatchQueue::main()
{
    static MainQueue queue;
    return queue;
}

} // namespace Platform
