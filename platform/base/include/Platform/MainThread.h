#pragma once

namespace Platform {

// The main thread is the thread of the Qt application object (the Qt event
// loop is the main queue). Without an application object, the thread that
// first asks is taken as the main thread.
bool isMainThread();

} // namespace Platform
