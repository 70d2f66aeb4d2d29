#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace Tolvan {

// The images of the tray icon, each in a light and a dark form: the light
// form (a dark glyph) for light panels, the dark form for dark ones. Names:
// "0" while capture runs, "disabled" while it is paused, and the frames of
// the copy animation "1", "2", ... as far as they go; the first missing
// number ends the animation.
//
// Immutable; any thread.
class StatusImages {
public:
    virtual ~StatusImages() = default;
    // None for a name there is no image of.
    virtual std::optional<QImage> image(const QString& name, bool dark) const = 0;
};

// Our own images, drawn at 2x for sharp edges on any panel: a clipboard, a
// dimmed and struck-through one while paused, and eight frames of a sheet
// dropping onto the board.
class DrawnStatusImages final : public StatusImages {
public:
    static constexpr int kFrameCount = 8;
    static constexpr int kSize = 22;

    std::optional<QImage> image(const QString& name, bool dark) const override;
};

} // namespace Tolvan
