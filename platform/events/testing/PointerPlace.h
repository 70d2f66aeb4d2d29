#pragma once

#include <QPoint>

#include <cstdint>
#include <vector>

namespace Platform {

// Where the real pointer of the test X server (tests/e2e/with-xvfb.sh) is,
// and the windows under it from the root's child down to the innermost one,
// which is where a click now goes. Another window over the point (a frame the
// window manager has not taken down yet) hides the windows below it, so a
// window is in the list only when nothing covers it there. Read on a
// connection of its own; empty without a display.
struct PointerPlace {
    QPoint position;
    std::vector<std::uint32_t> windows;

    bool isOver(std::uint32_t window) const;
};

PointerPlace pointerPlace();

} // namespace Platform
