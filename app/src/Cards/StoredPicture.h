#pragma once

#include <TolvanApp/Cards/PreviewImageCache.h>

#include <Platform/ManagedObject.h>

#include <QPointer>

#include <functional>
#include <optional>
#include <string_view>

namespace Tolvan {

// Shows one of `item`'s stored pictures through the shared cache: `apply`
// runs at once with the kept picture, or at once with a null image (the
// card's ground) and again with the picture once it is decoded, provided
// `current` still names this picture then (the card may have been handed
// another item meanwhile). An item without the picture's bytes gets a null
// image and nothing is decoded. Main thread only.
template<typename Card>
void showStoredPicture(PreviewImageCache& cache, const Platform::ManagedObject& item, std::string_view attribute,
    PreviewImageSlot slot, Card* card, std::optional<PreviewImageKey> Card::*current,
    std::function<void(Card&, const QImage&)> apply)
{
    const PreviewImageKey key { item.objectID(), slot };
    card->*current = key;
    if (std::optional<QImage> kept = cache.cachedImage(key)) {
        apply(*card, *kept);
        return;
    }
    apply(*card, QImage());
    std::optional<QByteArray> bytes = item.bytesValue(attribute);
    if (!bytes || bytes->isEmpty())
        return;
    QPointer<Card> guard(card);
    cache.load(key, std::move(*bytes), card, [guard, key, current, apply](const QImage& image) {
        if (guard && (guard.data()->*current) == key)
            apply(*guard.data(), image);
    });
}

} // namespace Tolvan
