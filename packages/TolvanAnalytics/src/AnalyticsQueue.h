#pragma once

namespace Platform {
class DispatchQueue;
}

namespace TolvanAnalytics {

// The one serial queue every analytics provider runs on,
// "<bundle id>.analytics" at utility priority, made on first use and kept to
// the end of the process.
Platform::DispatchQueue& analyticsQueue();

} // namespace TolvanAnalytics
