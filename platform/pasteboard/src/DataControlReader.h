#pragma once

#include "DataControlDevice.h"

#include <Platform/PasteboardImpl.h>
#include <Platform/PasteboardMimeMapping.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {

// Reads the selection that a DataControlDevice shows, through the pipes its
// owner writes into, within the read limits: each wait for the owner is
// bounded by the timeout and each step by the step duration; a type larger
// than its room gives no bytes; only the first maxTargets types (and the
// password hint wherever it stands) are looked at. A newer selection ends
// the step under way at once (ContentChanged), however the old owner
// behaves, so an owner that never writes or never closes holds back no
// newer copy for longer than it takes to notice.
//
// Blocking, not thread-safe: one thread (the reader queue) uses it at a time.
class DataControlReader {
public:
    struct Listing {
        PasteboardReadPlan plan;
        // The offered types looked at, and what planning needs again once
        // the links are read.
        QStringList offeredTargets;
        QHash<QString, QByteArray> shapingData;
        // The selection the listing was made of.
        std::uint64_t generation { 0 };
    };

    DataControlReader(std::shared_ptr<DataControlDevice> device, PasteboardReadLimits limits);

    [[nodiscard]] Result<Listing> readListing();
    [[nodiscard]] Result<Listing> readLinks(const Listing& listing);
    [[nodiscard]] Result<std::vector<SystemPasteboardItem>> readItems(const Listing& listing,
        const std::vector<QStringList>& wantedTypes);

    // The bytes of one pipe until its writer closes it: nothing when they
    // would pass `maxBytes`; Timeout when the writer is silent for
    // `timeout` or `deadline` passes; ContentChanged when the device shows
    // a selection newer than `generation`. Closes the fd.
    [[nodiscard]] static Result<std::optional<QByteArray>> readPipe(int fd, const DataControlDevice& device,
        std::uint64_t generation, std::int64_t maxBytes, std::chrono::milliseconds timeout,
        std::chrono::steady_clock::time_point deadline);

private:
    [[nodiscard]] Result<std::optional<QByteArray>> fetch(std::uint64_t generation, const QString& mimeType,
        std::int64_t maxBytes);
    [[nodiscard]] Status ensureSameSelection(const Listing& listing) const;
    QStringList lookedAt(const QStringList& offered) const;

    std::shared_ptr<DataControlDevice> m_device;
    PasteboardReadLimits m_limits;
    std::chrono::steady_clock::time_point m_stepDeadline {};
};

} // namespace Platform
