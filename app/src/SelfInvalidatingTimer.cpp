/*
 * Owns a timer handle and invalidates it on destruction; a null handle is fatal, so the destructor
 * needs no test.
 */
#include <TolvanApp/SelfInvalidatingTimer.h>

#include <Platform/Fatal.h>

namespace Tolvan {

SelfInvalidatingTimer::SelfInvalidatingTimer(std::unique_ptr<Platform::TimerHandle> timer)
    : m_timer(std::move(timer))
{
    if (!m_timer)
        Platform::fatalError("SelfInvalidatingTimer needs a timer");
}

SelfInvalidatingTimer::~SelfInvalidatingTimer() { m_timer->invalidate(); }

} // namespace Tolvan
