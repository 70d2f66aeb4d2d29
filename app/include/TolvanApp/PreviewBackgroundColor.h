#pragma once

#include <Platform/AttributedString.h>

#include <QColor>

#include <optional>

namespace TolvanCore {
class TextSnippet;
}

namespace Tolvan {

// The background of a text item's card and preview: the kit's card colour
// for plain text (no attribute anywhere in the preview, or no preview);
// otherwise the background that dominates the preview's own styling, unless
// that colour is translucent, which falls back to the card colour. Never
// invalid; computed anew on each call, in the current drawing appearance.
// Main thread only.
QColor previewBackgroundColor(const TolvanCore::TextSnippet& snippet);

// The same rule over a preview, as the item holds it.
QColor previewBackgroundColor(const std::optional<Platform::AttributedString>& preview);

} // namespace Tolvan
