#pragma once

#include <Platform/Pasteboard.h>
#include <Platform/PasteboardImpl.h>
#include <Platform/PasteboardMimeMapping.h>
#include <Platform/WaylandConnection.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace Platform {

// The clipboard of a Wayland session, through the wlr data-control
// protocol on the session's own Wayland connection: it sees every copy
// whichever window has the focus, and writes without a window of ours in
// front (see PasteboardMimeMapping.h for the types, shared with X11).
//
// The change count rises by one with each new selection: another program's
// copy, a clear, and our own writes (the compositor echoes them back). The
// primary selection is never looked at. Writing makes this process the
// selection's source: its connection's thread answers every type of the
// items written until another selection replaces them. Content this process
// owns is read from its own copy at once.
//
// Reading another program's content goes through pipes that the owner
// writes into, read on a serial queue within the read limits; a newer
// selection ends a reading under way at once. The protocol does not tell
// who owns the selection, so listings never name an owner application.
//
// Main thread only. Handlers of readings still running when the object is
// destroyed are never called.
class DataControlPasteboard final : public Pasteboard {
public:
    // How long a write waits for the compositor to announce it.
    static constexpr std::chrono::milliseconds kWriteTimeout { 1'000 };

    // Nothing when the compositor offers no data-control manager or no seat.
    static std::unique_ptr<DataControlPasteboard> open(std::shared_ptr<WaylandConnection> connection,
        PasteboardReadLimits limits = {});

    ~DataControlPasteboard() override;
    DataControlPasteboard(const DataControlPasteboard&) = delete;
    DataControlPasteboard& operator=(const DataControlPasteboard&) = delete;

    // Pasteboard
    std::int64_t changeCount() const override;
    void readListing(ListingHandler handler) override;
    void readLinks(const PasteboardListing& listing, ListingHandler handler) override;
    void readItems(const PasteboardListing& wanted, ItemsHandler handler) override;
    std::int64_t clearContents() override;
    std::int64_t writeItems(const std::vector<SystemPasteboardItem>& items) override;

private:
    struct State;

    explicit DataControlPasteboard(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

// The formats a data-control source offers for the items: those the X11
// clipboard carries, and UTF8_STRING beside UTF-8 text, which X11 programs
// under XWayland ask for.
std::vector<MimeFormat> dataControlFormatsForItems(const std::vector<SystemPasteboardItem>& items);

} // namespace Platform
