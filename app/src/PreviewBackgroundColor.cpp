#include <TolvanApp/PreviewBackgroundColor.h>

#include <TolvanCore/ImageProcessing.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanUI/DominantBackgroundColor.h>
#include <TolvanUI/Palette.h>

namespace Tolvan {

QColor previewBackgroundColor(const TolvanCore::TextSnippet& snippet)
{
    // The item's own test of plainness, so the card and the item agree.
    if (snippet.isPlainText())
        return TolvanUI::Palette::cardBackground().resolved();
    return previewBackgroundColor(snippet.preview());
}

QColor previewBackgroundColor(const std::optional<Platform::AttributedString>& preview)
{
    const QColor card = TolvanUI::Palette::cardBackground().resolved();
    if (!preview || TolvanCore::hasNoAttributes(*preview))
        return card;
    const QColor dominant = TolvanUI::dominantBackgroundColor(*preview);
    // A translucent highlight would let whatever lies beneath show through.
    return dominant.isValid() && dominant.alpha() == 255 ? dominant : card;
}

} // namespace Tolvan
