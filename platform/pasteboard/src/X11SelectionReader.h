#pragma once

#include <Platform/PasteboardImpl.h>
#include <Platform/PasteboardMimeMapping.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

// Reads the CLIPBOARD selection over an X connection of its own, so that a
// slow or hung owner holds up only the thread that reads, never Qt's event
// loop. Every wait for the owner is bounded by the limits' timeout; a
// transfer that runs past it, or past the size limit, is abandoned together
// with the property it was sent to, so late answers cannot mix into the
// next request.
//
// Blocking, and not thread-safe: one thread (the reader queue) uses it at a
// time. Connects on first use to $DISPLAY and again after the connection
// broke.
class X11SelectionReader {
public:
    struct Listing {
        PasteboardReadPlan plan;
        // The server time of the reading; later conversions name it, so an
        // owner that took the clipboard since can refuse them.
        std::uint32_t time { 0 };
    };

    explicit X11SelectionReader(PasteboardReadLimits limits);
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    // The targets of the current owner and the bytes of its shaping targets,
    // planned into items. No owner gives a plan without items.
    [[nodiscard]] Result<Listing> readListing();

    // The bytes of one target, absent when the owner refuses it or it is
    // larger than the limit.
    [[nodiscard]] Result<std::optional<QByteArray>> convert(const QString& target, std::uint32_t time);

private:
    struct PropertyData {
        QByteArray bytes;
        std::uint32_t type { 0 };
        std::uint8_t format { 0 };
    };
    using EventPointer = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;

    [[nodiscard]] Status connect();
    void disconnect();
    void retireDataProperty();
    [[nodiscard]] Result<EventPointer> waitForEvent(const std::function<bool(const xcb_generic_event_t&)>& matches);
    [[nodiscard]] Result<std::uint32_t> serverTime();
    [[nodiscard]] Result<std::uint32_t> atom(const QString& name);
    [[nodiscard]] Result<QString> atomName(std::uint32_t atom);
    [[nodiscard]] Result<std::optional<PropertyData>> convertAtom(std::uint32_t target, std::uint32_t time, const QString& name);
    [[nodiscard]] Result<std::optional<PropertyData>> readIncrementally(std::uint32_t property, const QString& name);
    [[nodiscard]] Result<QStringList> targetNames(const PropertyData& targets);
    Error connectionError(const char* what);
    std::optional<PropertyData> tooLarge(const QString& name, std::int64_t size);

    PasteboardReadLimits m_limits;
    xcb_connection_t* m_connection { nullptr };
    std::uint32_t m_root { 0 };
    std::uint32_t m_window { 0 };
    std::uint32_t m_clipboardAtom { 0 };
    std::uint32_t m_targetsAtom { 0 };
    std::uint32_t m_incrAtom { 0 };
    std::uint32_t m_dataProperty { 0 };
    std::uint32_t m_timeProperty { 0 };
    int m_retiredProperties { 0 };
    QHash<QString, std::uint32_t> m_atoms;
    QHash<std::uint32_t, QString> m_atomNames;
};

} // namespace Platform
