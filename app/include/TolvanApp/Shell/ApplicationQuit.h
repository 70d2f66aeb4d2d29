#pragma once

namespace Tolvan {

// The program's one way out: the menu's Quit, Ctrl+Q, the tray and the quit
// signals all come here. Every open editor is closed through its own close
// (which saves), then the event loop ends. Windows are not asked to close
// first: the panel's close slides rather than closes, which would keep
// Qt's close-all-windows pass going for ever. Main thread only.
void quitApplication();

} // namespace Tolvan
