#pragma once

#include <Platform/Scheduler.h>
#include <Platform/UserDefaults.h>

#include <memory>

namespace Tolvan {

// What a card reads from outside itself: the clock its dates are measured
// against, the scheduler of their refresh timers and the settings the
// shortcut indicator reads. The standard one is the system clock, the main
// scheduler and the process's standard defaults; tests hand fakes.
//
// A plain value. The clock and scheduler must outlive every card made with
// them (the standard ones live for the process).
struct CardEnvironment {
    Platform::Clock* clock { nullptr };
    Platform::Scheduler* scheduler { nullptr };
    std::shared_ptr<Platform::UserDefaults> defaults;

    static CardEnvironment standard();
};

} // namespace Tolvan
