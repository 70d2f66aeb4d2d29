#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace Tolvan {

// Turns SIGTERM (logout), SIGINT and SIGHUP into one call on the main
// thread, so that a signal ends the program through the same quit as the
// menu: the handler only writes a byte to a socket that the event loop
// watches.
//
// Main thread; one per process. The handlers stay installed for the life of
// the process; after this object is gone a signal is dropped, and a failure
// to set them up is logged and leaves the default actions.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(std::function<void()> quit);
    ~QuitSignals() override;

private:
    void readSignal();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier { nullptr };
};

} // namespace Tolvan
