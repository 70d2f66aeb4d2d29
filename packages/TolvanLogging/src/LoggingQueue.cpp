#include "LoggingQueue.h"

#include <Platform/DispatchQueue.h>

namespace TolvanLogging {

Platform::DispatchQueue& loggingQueue()
{
    // Never destroyed: static destructors of other types may still log.
    static auto* queue = Platform::makeSerialQueue(Platform::queueLabel("logger"), Platform::QueuePriority::Utility).release();
    return *queue;
}

} // namespace TolvanLogging
