#pragma once

class QWidget;

namespace Platform {

// Modal responses: what a modal run or a sheet ends with.
namespace ModalResponse {
inline constexpr int kCancel = 0;
inline constexpr int kOK = 1;
// A sheet ended without a response of its own.
inline constexpr int kStop = -1000;
} // namespace ModalResponse

// Shows the window application-modal, active and centred, and runs a nested
// event loop until stopModal() ends it; returns the response given there.
// Runs nest: stopModal() ends the innermost one. Main thread only.
int runModal(QWidget& window);

// Runs a nested loop for a window the caller has already shown (a sheet).
int runModalLoop();

// Ends the innermost modal run with the response; without one it does
// nothing.
void stopModal(int response);

// How many modal runs are going on now.
int modalRunDepth();

} // namespace Platform
