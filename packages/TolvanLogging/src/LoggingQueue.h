#pragma once

namespace Platform {
class DispatchQueue;
}

namespace TolvanLogging {

// The one serial queue every logger writes on, made on first use and kept to
// the end of the process.
Platform::DispatchQueue& loggingQueue();

} // namespace TolvanLogging
