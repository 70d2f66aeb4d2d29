#pragma once

#include "X11PropertyTransfer.h"
#include "X11WindowApplication.h"

#include <Platform/ApplicationResolver.h>
#include <Platform/PasteboardImpl.h>
#include <Platform/PasteboardMimeMapping.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// Reads the CLIPBOARD selection over an X connection of its own, so that a
// slow or hung owner holds up only the thread that reads, never Qt's event
// loop. Every wait for the owner is bounded by the limits' timeout, and each
// step (listing, links, items) by the limits' overall duration; a transfer
// that runs past them, or past the size limits, is abandoned together with
// the property it was sent to, so late answers cannot mix into the next
// request.
//
// The reader follows the clipboard's owner (XFixes) while it reads: when the
// owner changes, the step under way is abandoned at once (ContentChanged),
// its transfer dropped, and no later step of that reading asks anything
// with the old reading's time. A window of ours that another client
// destroyed, or a connection that was killed, is made anew and the step is
// tried once more.
//
// Blocking, and not thread-safe: one thread (the reader queue) uses it at a
// time. Connects on first use to $DISPLAY and again after the connection
// broke.
class X11SelectionReader {
public:
    // The window of ours that owners answer to carries this WM_NAME.
    static constexpr const char* kWindowName = "Tolvan clipboard reader";

    struct Listing {
        PasteboardReadPlan plan;
        // What planning needs again once the links are read.
        QStringList offeredTargets;
        QHash<QString, QByteArray> shapingData;
        // The server time of the reading; later conversions name it, so an
        // owner that took the clipboard since can refuse them.
        std::uint32_t time { 0 };
        // The window that owned the clipboard when the reading began.
        std::uint32_t owner { 0 };
        // The application of that window, when its window (or its client
        // leader, or a window it sits in) names one, and the window that did
        // (0 without one).
        std::optional<ApplicationIdentity> ownerApplication;
        std::uint32_t ownerApplicationWindow { 0 };
        // Which of our watching windows saw the listing made (see
        // ensureSameOwner).
        std::uint64_t watchNumber { 0 };
    };

    // Without a resolver the owner's application is never looked for.
    X11SelectionReader(PasteboardReadLimits limits, std::shared_ptr<ApplicationResolver> resolver);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // The targets of the current owner and its password hint, planned into
    // items; the URI lists are not read (see PasteboardReadPlan's
    // hasUnreadLinks). No owner gives a plan without items.
    [[nodiscard]] Result<Listing> readListing();

    // The listing with its URI lists read and its links planned.
    [[nodiscard]] Result<Listing> readLinks(const Listing& listing);

    // The bytes of the wanted types (see Pasteboard::readItems), within the
    // total size limit of one copy.
    [[nodiscard]] Result<std::vector<SystemPasteboardItem>> readItems(const Listing& listing,
        const std::vector<QStringList>& wantedTypes);

private:
    using PropertyData = X11PropertyData;
    using EventPointer = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;
    using Clock = std::chrono::steady_clock;

    // One attempt of a step; `Lost` when our window or connection went away
    // under it, which the step survives by trying once more.
    template<typename Step>
    auto withRetry(Step&& step) -> decltype(step());


    [[nodiscard]] Status connect();
    [[nodiscard]] Status createWindow();
    void disconnect();
    void retireDataProperty();
    // Takes in the events that arrived since the last wait: owner changes
    // and the loss of our window.
    void takeEvents();
    // True for the events a wait handles itself (owner changes, our window
    // destroyed).
    bool noteEvent(const xcb_generic_event_t& event);
    [[nodiscard]] Result<EventPointer> waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& matches);
    [[nodiscard]] Result<std::uint32_t> serverTime();
    [[nodiscard]] Result<std::uint32_t> atom(const QString& name);
    [[nodiscard]] Result<std::optional<PropertyData>> convertAtom(std::uint32_t target, std::uint32_t time,
        const QString& name, std::int64_t maxBytes);
    [[nodiscard]] Result<std::optional<PropertyData>> readIncrementally(std::uint32_t property, const QString& name,
        std::int64_t maxBytes, X11PropertyTransfer& transfer);
    [[nodiscard]] Result<std::optional<QByteArray>> convert(const QString& target, std::uint32_t time, std::int64_t maxBytes);
    [[nodiscard]] Result<QStringList> targetNames(const PropertyData& targets);
    [[nodiscard]] Result<Listing> readListingOnce();
    // Before a later step of a reading: fails when the owner changed since.
    [[nodiscard]] Status ensureSameOwner(const Listing& listing);
    std::optional<X11WindowApplication::NamedApplication> applicationOfWindow(std::uint32_t window);
    void beginStep();
    Error connectionError(const char* what);
    Error malformedReply(const QString& name);
    std::optional<PropertyData> tooLarge(const QString& name, std::int64_t size, std::int64_t limit);

    PasteboardReadLimits m_limits;
    std::shared_ptr<ApplicationResolver> m_resolver;
    xcb_connection_t* m_connection { nullptr };
    std::uint32_t m_root { 0 };
    std::uint32_t m_window { 0 };
    std::uint32_t m_clipboardAtom { 0 };
    std::uint32_t m_targetsAtom { 0 };
    std::uint32_t m_incrAtom { 0 };
    std::uint32_t m_dataProperty { 0 };
    std::uint32_t m_timeProperty { 0 };
    std::uint32_t m_clientLeaderAtom { 0 };
    std::uint32_t m_gtkApplicationIdAtom { 0 };
    std::uint32_t m_kdeDesktopFileAtom { 0 };
    std::uint8_t m_xfixesFirstEvent { 0 };
    int m_retiredProperties { 0 };
    // Set by an owner change seen since the current reading's listing.
    bool m_ownerChanged { false };
    // Set when our window was destroyed (by whatever client) or the
    // connection broke during the step under way.
    bool m_lost { false };
    // Raised with every window we make: owner changes before it went unseen.
    std::uint64_t m_watchNumber { 0 };
    // The end of the step under way.
    Clock::time_point m_stepDeadline {};
    QHash<QString, std::uint32_t> m_atoms;
    QHash<std::uint32_t, QString> m_atomNames;
};

} // namespace Platform
