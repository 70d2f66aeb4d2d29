#pragma once

#include <Platform/ApplicationResolver.h>
#include <Platform/Result.h>
#include <Platform/SystemPasteboardItem.h>

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Platform {

// What the clipboard held when a reading began: the types of each item, in
// order, and the application that owns the clipboard. Of another program's
// content only a password manager's hint has been read, so content can be
// judged by its types (concealed, an ignored type) and its owner before any
// of it is copied; its URI lists, which decide the link items, come with
// readLinks.
struct PasteboardListing {
    // The change count when the reading began.
    std::int64_t changeCount { 0 };
    // The types of each item, item after item, each in the clipboard's order.
    std::vector<QStringList> itemTypes;
    // Which reading made the listing; pass it back unchanged to readItems.
    std::uint64_t readingId { 0 };
    // The content offers URI lists that were not read yet: the link items
    // (public.file-url, public.url, public.url-name) are missing from
    // itemTypes until readLinks completes the listing.
    bool hasUnreadLinks { false };
    // The application of the window that owns the clipboard, resolved as the
    // front application is; absent when that window (nor its client leader,
    // nor a window it sits in) names none, and for this process's content.
    std::optional<ApplicationIdentity> ownerApplication;
    // The X11 window whose hints named ownerApplication (the owner, its
    // client leader or a window it sits in), so the workspace can describe
    // that application as it describes the front one; 0 when
    // ownerApplication is absent.
    std::uint32_t ownerWindow { 0 };

    // The types of every item, item after item, repeats kept.
    QStringList allTypes() const
    {
        QStringList types;
        for (const QStringList& item : itemTypes)
            types += item;
        return types;
    }

    bool operator==(const PasteboardListing&) const = default;
};

// The general pasteboard: the desktop's clipboard, with a change count and
// typed items.
//
// The change count rises by one with every change of the clipboard's owner,
// the writes made through this object included, and never falls while the
// object lives. It starts anew with every object, so a count is meaningful
// only within one run.
//
// Reading takes two steps, because another program answers for the content
// and may be slow or hung: readListing names the items and their types, then
// readItems fetches the bytes of the types the caller still wants. A listing
// with unread links takes readLinks between the two. Neither
// step blocks the caller: each completes later on the main queue, never
// inside the call. A reading fails with ContentChanged when the change count
// moved after it began (the content read might be a newer copy's, or the
// caller's own write), and with Timeout when the owner stops answering; it
// then delivers nothing.
//
// Main thread only, like the desktop clipboard itself. Handlers of readings
// still running when the object is destroyed are never called.
class Pasteboard {
public:
    using ListingHandler = std::function<void(Result<PasteboardListing>)>;
    using ItemsHandler = std::function<void(Result<std::vector<SystemPasteboardItem>>)>;

    virtual ~Pasteboard() = default;

    virtual std::int64_t changeCount() const = 0;

    // The items of the current content and their types. An empty clipboard
    // gives a listing without items.
    virtual void readListing(ListingHandler handler) = 0;

    // The listing with its URI lists read: the link items in place and
    // hasUnreadLinks false, for the same reading (pass the result to
    // readItems). A listing without unread links comes back as it is.
    virtual void readLinks(const PasteboardListing& listing, ListingHandler handler) = 0;

    // The bytes of the content that `wanted` lists: pass the listing that
    // readListing (or readLinks) gave, with the types that are not wanted
    // removed and the items left in place. Gives one item for each item of `wanted`, holding
    // those of its types that had bytes, in the order of `wanted`; a type
    // that gives no bytes is left out, so an item may come back empty. Of
    // an item's picture only one rendering is read and given, the most
    // wanted one that has bytes (PNG, JPEG, TIFF, then any other raster
    // format; see resolvePasteboardRead): an owner that encodes every
    // format on request encodes one, and no copy is kept many times over.
    virtual void readItems(const PasteboardListing& wanted, ItemsHandler handler) = 0;

    // Empties the clipboard; gives the change count after it.
    virtual std::int64_t clearContents() = 0;

    // Replaces the clipboard's content with the items in one change; gives
    // the change count after it. Types without bytes are skipped.
    virtual std::int64_t writeItems(const std::vector<SystemPasteboardItem>& items) = 0;
};

} // namespace Platform
