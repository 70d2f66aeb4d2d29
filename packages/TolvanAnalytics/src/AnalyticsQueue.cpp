#include "AnalyticsQueue.h"

#include <Platform/DispatchQueue.h>

namespace TolvanAnalytics {

Platform::DispatchQueue& analyticsQueue()
{
    // Never destroyed: the facade is a process-long singleton and may be
    // called from static destructors.
    static auto* queue = Platform::makeSerialQueue(Platform::queueLabel("analytics"), Platform::QueuePriority::Utility).release();
    return *queue;
}

} // namespace TolvanAnalytics
