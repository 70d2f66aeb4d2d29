#pragma once

#include <Platform/Pasteboard.h>
#include <Platform/Result.h>

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {

// A clipboard in memory, for tests of code that watches and writes the
// clipboard. It counts changes as PasteboardImpl does: one for every copy
// another program makes (setItems), every write and every clear. Readings
// complete on the main queue, never inside the call (drain it), and fail
// with ContentChanged when the count moved meanwhile, as the real ones do.
//
// What a write leaves on the clipboard is what an X11 clipboard would hold:
// the written items merged into one (one per URI for links and files), read
// back through the same MIME table. The items as given to the write stay in
// lastWrittenItems.
//
// Main thread only.
class InMemoryPasteboard final : public Pasteboard {
public:
    explicit InMemoryPasteboard(std::int64_t initialChangeCount = 0);
    ~InMemoryPasteboard() override;
    InMemoryPasteboard(const InMemoryPasteboard&) = delete;
    InMemoryPasteboard& operator=(const InMemoryPasteboard&) = delete;

    // Another program copies the items: one change. Items may list types
    // without bytes, which readItems then leaves out; of an item's picture it
    // gives one rendering, as Pasteboard::readItems says.
    void setItems(std::vector<SystemPasteboardItem> items);
    // What the clipboard holds now.
    const std::vector<SystemPasteboardItem>& items() const;
    // Listings leave the link types (public.file-url, public.url,
    // public.url-name) out and say so, as the X11 clipboard's do before its
    // URI lists are read; readLinks then gives them. Off by default.
    void setListsLinksLater(bool later);
    // How often readLinks was asked to read unread links.
    int linkReadCount() const;
    // The application the listings name as the clipboard's owner, and the
    // window that named it, until our own write or clear makes this process
    // the owner. Not a change by itself.
    void setOwnerApplication(std::optional<ApplicationIdentity> application, std::uint32_t window = 0);

    // The items given to the latest writeItems, as given; empty before any.
    const std::vector<SystemPasteboardItem>& lastWrittenItems() const;
    int writeCount() const;
    int clearCount() const;

    // The next reading (either step) fails with the error.
    void failNextRead(Error error);
    // Every type fetched from now on, in order: what readItems asked for.
    const QStringList& fetchedTypes() const;
    // Whether fetchedTypes keeps growing (on by default). The record grows
    // with every copy read, so a measure of what reading many copies leaves
    // in memory turns it off.
    void setRecordsFetchedTypes(bool records);

    // Pasteboard
    std::int64_t changeCount() const override;
    void readListing(ListingHandler handler) override;
    // Gives the link types a listing left out (see setListsLinksLater).
    void readLinks(const PasteboardListing& listing, ListingHandler handler) override;
    void readItems(const PasteboardListing& wanted, ItemsHandler handler) override;
    std::int64_t clearContents() override;
    std::int64_t writeItems(const std::vector<SystemPasteboardItem>& items) override;

private:
    struct State;

    std::optional<Error> takeFailure();

    std::shared_ptr<State> m_state;
};

} // namespace Platform
