#pragma once

#include <TolvanLogging/InjectedLogger.h>

namespace Tolvan {

// Brings the system up in a fixed order once the event loop runs. Main thread
// only; one instance for the life of the process.
class AppDelegate {
public:
    AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();

private:
    void configureServices();
    void startApplication();

    TolvanLogging::InjectedLogger m_logger { "AppDelegate" };
};

} // namespace Tolvan
