/*
 * Gives card tests items of several kinds and control over when pictures are decoded. A test body
 * runs inside withCards(), which puts the fixture's own picture cache in place of the registered
 * one. The body makes items with the helpers, configures a card with them, and calls settle()
 * before it looks at a decoded picture.
 */
#pragma once

#include "CardTestSupport.h"

#include <TolvanApp/Cards/ItemCellSelectionView.h>
#include <TolvanApp/Cards/PreviewImageCache.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/AttributedString.h>

#include <ManualQueue.h>

#include <QImage>
#include <QUrl>

#include <memory>

namespace Tolvan::CardTesting {

// Fixture items of every kind in the test's store, and the shared picture
// cache decoding on queues the test drains (settle()).
class CardKindTest : public CardTest {
protected:
    template<typename Body>
    void withCards(Body&& body)
    {
        // The mock is set inside withStore() and before the body, so that cards made in the body
        // find the test's cache.
        withStore([&] {
            TolvanDI::DI::mock(previewImageCache, [this] { return cache; });
            body();
        });
    }

    // Decodes every picture asked for and hands it to the cards.
    void settle()
    {
        // Decoding has to come first, since its results reach the cards through mainQueue; in the
        // other order they would stay queued. The layout then takes in the new pictures.
        decodeQueue->drain();
        mainQueue.drain();
        layOut();
    }

    // Item needs a kEntityName and addToList(). The new object is made in the view context and
    // joins the history at once.
    template<typename Item>
    Item* insert()
    {
        auto* item = view().insertNewObject<Item>(Item::kEntityName);
        item->addToList(history());
        return item;
    }

    static QImage filled(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        // A QImage made from a size and a format holds uninitialised pixels until it is filled.
        image.fill(colour);
        return image;
    }

    TolvanCore::TextSnippet* styledText(const QString& content, const QColor& background)
    {
        TolvanCore::TextSnippet* item = text(content);
        Platform::TextAttributes attributes;
        // The colour is a text attribute over the whole preview, not a property of the item.
        attributes.backgroundColor = background;
        item->setPreview(Platform::AttributedString(content, attributes));
        return item;
    }

    TolvanCore::ColorSnippet* colorItem(const QColor& colour)
    {
        auto* item = insert<TolvanCore::ColorSnippet>();
        item->setColor(colour);
        return item;
    }

    // `size` is the size recorded on the item and need not match the preview, which is 28 × 23 by
    // default.
    TolvanCore::ImageSnippet* imageItem(QSizeF size, const QImage& preview = filled(QSize(28, 23), Qt::darkCyan))
    {
        auto* item = insert<TolvanCore::ImageSnippet>();
        item->setImageSize(size);
        item->setPreview(preview);
        return item;
    }

    TolvanCore::FileSnippet* filesItem(qint64 count, std::optional<QString> path = std::nullopt)
    {
        auto* item = insert<TolvanCore::FileSnippet>();
        item->setNumberOfFiles(count);
        item->setPath(path);
        // A single file gets a 64 × 64 preview; with 0 or 2 files none is set, though a path is
        // stored whatever the count.
        if (count == 1)
            item->setPreview(filled(QSize(64, 64), Qt::darkYellow));
        return item;
    }

    TolvanCore::LinkSnippet* linkItem(const QString& url, std::optional<QString> title, bool withImage, bool withIcon)
    {
        auto* item = insert<TolvanCore::LinkSnippet>();
        item->setUrl(QUrl(url));
        item->setUrlName(title);
        // The image and the icon are independent, so a link can have both, either or neither.
        if (withImage)
            item->setImage(filled(QSize(120, 63), Qt::darkGreen));
        if (withIcon)
            item->setIcon(filled(QSize(32, 32), Qt::darkRed));
        return item;
    }

    TolvanCore::Snippet* unknownItem() { return insert<TolvanCore::Snippet>(); }

    // Both queues are declared before the cache, which is built from them, and so they are also
    // destroyed after it.
    std::shared_ptr<Platform::ManualQueue> decodeQueue = std::make_shared<Platform::ManualQueue>("decode");
    Platform::ManualQueue mainQueue { "main" };
    std::shared_ptr<PreviewImageCache> cache = std::make_shared<PreviewImageCache>(decodeQueue, mainQueue);
};

} // namespace Tolvan::CardTesting
