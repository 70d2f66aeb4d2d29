#pragma once

#include <Platform/ApplicationResolver.h>
#include <Platform/Pasteboard.h>

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>

namespace Platform {

// Bounds on reading another program's clipboard content.
struct PasteboardReadLimits {
    static constexpr std::chrono::milliseconds kDefaultTimeout { 2'000 };
    static constexpr std::int64_t kDefaultMaxTypeBytes = std::int64_t { 128 } * 1024 * 1024;
    // A local X server moves a 128 MiB transfer in about a second; twenty
    // leaves room for a slow remote display, while an owner that trickles
    // its parts just under the per-part timeout no longer holds the reader
    // (and every newer copy behind it) for minutes.
    static constexpr std::chrono::milliseconds kDefaultMaxStepDuration { 20'000 };
    // One type at the largest size still fits, with the text and the small
    // types offered beside it; twelve renderings of 20 MB each no longer
    // sit in memory at once, several times over, on their way to the store.
    static constexpr std::int64_t kDefaultMaxTotalBytes = std::int64_t { 160 } * 1024 * 1024;
    // Owners offer a few dozen targets at most (browsers about ten, office
    // suites about thirty); past this many, each further target is only
    // another atom name to fetch and another request to wait for.
    static constexpr int kDefaultMaxTargets = 256;

    // How long the owner may take to answer one request, or to send the
    // next part of a large transfer; past it the reading fails as Timeout.
    std::chrono::milliseconds timeout { kDefaultTimeout };
    // Bytes one type may hold; a larger type gives no bytes.
    std::int64_t maxTypeBytes { kDefaultMaxTypeBytes };
    // How long one step of a reading (the listing, the links, the items)
    // may take in all, however steadily the owner answers; past it the step
    // fails as Timeout.
    std::chrono::milliseconds maxStepDuration { kDefaultMaxStepDuration };
    // Bytes all the types of one copy may hold together; a type that would
    // go past it gives no bytes, and smaller ones after it still do.
    std::int64_t maxTotalBytes { kDefaultMaxTotalBytes };
    // Offered targets looked at, in the owner's order; the rest are not read.
    int maxTargets { kDefaultMaxTargets };

    bool operator==(const PasteboardReadLimits&) const = default;
};

// The CLIPBOARD selection of the X11 session (see PasteboardMimeMapping.h
// for the types).
//
// The change count follows QClipboard::dataChanged, which Qt emits once per
// owner change: another program taking the clipboard, or it going away, and
// our own writes and clears. Writing goes through QClipboard, which makes
// this process the owner and answers other programs from the main thread.
// The X11 clipboard holds one item, so several written items become one.
// Clearing makes this process the owner of empty content: one owner change,
// whatever held the clipboard before.
//
// Reading other programs' content does not go through QClipboard, whose
// reads block the main thread for up to 5 s on a hung owner: a serial
// queue reads the selection over its own X connection, each request bounded
// by the limits, and hands the result to the main queue. Content this
// process owns (and any content when Qt's platform is not xcb, where the
// clipboard lives in the process) is read from Qt's copy at once.
//
// The owner's application is named from the owner's window by `resolver`,
// the one that names the front application, so both agree.
//
// Main thread only; needs a QGuiApplication. Destroying it waits for a
// request already sent to the owner (at most the timeout).
class PasteboardImpl final : public Pasteboard {
public:
    explicit PasteboardImpl(PasteboardReadLimits limits = {},
        std::shared_ptr<ApplicationResolver> resolver = std::make_shared<ApplicationResolver>());
    ~PasteboardImpl() override;
    PasteboardImpl(const PasteboardImpl&) = delete;
    PasteboardImpl& operator=(const PasteboardImpl&) = delete;

    // Pasteboard
    std::int64_t changeCount() const override;
    void readListing(ListingHandler handler) override;
    void readLinks(const PasteboardListing& listing, ListingHandler handler) override;
    void readItems(const PasteboardListing& wanted, ItemsHandler handler) override;
    std::int64_t clearContents() override;
    std::int64_t writeItems(const std::vector<SystemPasteboardItem>& items) override;

private:
    struct State;

    std::shared_ptr<State> m_state;
    QObject m_receiver;
};

} // namespace Platform
