#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <chrono>
#include <deque>
#include <functional>

namespace Tolvan {

// The automation calls waiting for their answers, answered one by one in
// arrival order from the main loop. A burst of calls is worked through in
// slices, each a few milliseconds long, with the loop turning between
// them: the windows keep drawing and the caller's answers go out as they
// are made. A call that finds the queue full is refused at once with
// Bus::kBusyError, rather than left to wait past its caller's timeout.
//
// Main thread only; owned by the bus object. Answers go out over `bus`,
// and each answered call is let go on the bus's thread (releaseOnBusThread).
class AutomationCallQueue final : public QObject {
public:
    using Answer = std::function<QDBusMessage()>;
    struct Options {
        std::size_t maximumWaiting { 2000 };
        std::chrono::milliseconds slice { 20 };
    };

    AutomationCallQueue(QDBusConnection bus, Options options, QObject* parent = nullptr);

    // Takes the call: its answer is made later by `answer` and sent then
    // (the bus layer is told not to answer it itself).
    void enqueue(const QDBusMessage& call, Answer answer);
    std::size_t waitingCount() const { return m_waiting.size(); }

private:
    struct Waiting {
        QDBusMessage call;
        Answer answer;
    };

    void scheduleSlice();
    void runSlice();

    QDBusConnection m_bus;
    Options m_options;
    std::deque<Waiting> m_waiting;
    bool m_isScheduled { false };
};

} // namespace Tolvan
