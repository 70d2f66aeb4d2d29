#include "DataControlReader.h"

#include "MimeNames.h"

#include <Platform/BuildInfo.h>
#include <Platform/PasteboardError.h>
#include <Platform/SystemLog.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace Platform {

namespace {

const SystemLogger& logger()
{
    static const SystemLogger instance(std::string(kBundleIdentifier), "SystemPasteboard");
    return instance;
}

Error selectionChanged()
{
    return pasteboardError(PasteboardErrorCode::ContentChanged, "The clipboard changed while it was read");
}

// Closes the fd however the reading ends.
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

} // namespace

DataControlReader::DataControlReader(std::shared_ptr<DataControlDevice> device, PasteboardReadLimits limits)
    : m_device(std::move(device))
    , m_limits(limits)
{
}

Result<std::optional<QByteArray>> DataControlReader::readPipe(int fd, const DataControlDevice& device,
    std::uint64_t generation, std::int64_t maxBytes, std::chrono::milliseconds timeout,
    std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    const FdCloser closer { fd };
    QByteArray bytes;
    std::int64_t seen = 0;
    Clock::time_point silentUntil = Clock::now() + timeout;
    for (;;) {
        if (device.generation() != generation)
            return selectionChanged();
        const Clock::time_point now = Clock::now();
        const Clock::time_point wakeAt = std::min(silentUntil, deadline);
        if (now >= wakeAt) {
            if (now >= deadline)
                return pasteboardError(PasteboardErrorCode::Timeout, "The clipboard reading ran past its overall time limit");
            return pasteboardError(PasteboardErrorCode::Timeout, "The clipboard owner did not answer in time");
        }
        pollfd fds[2] = { { fd, POLLIN, 0 }, { device.changes(), POLLIN, 0 } };
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now);
        const int ready = ::poll(fds, 2, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR)
            return pasteboardError(PasteboardErrorCode::Unreadable, "The clipboard's pipe could not be watched");
        if (fds[1].revents & POLLIN)
            device.drainChanges();
        if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[64 * 1024];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return pasteboardError(PasteboardErrorCode::Unreadable, "The clipboard's pipe could not be read");
        }
        if (got == 0)
            break;
        silentUntil = Clock::now() + timeout;
        seen += got;
        // Past the limit the pipe is closed at once: the owner's next write
        // fails and it stops.
        if (seen > maxBytes) {
            logger().write(LogType::Error, "A clipboard type larger than its room (" + std::to_string(maxBytes)
                    + " bytes) was passed over");
            return std::optional<QByteArray> {};
        }
        bytes.append(buffer, got);
    }
    if (device.generation() != generation)
        return selectionChanged();
    return std::optional<QByteArray>(std::move(bytes));
}

Result<std::optional<QByteArray>> DataControlReader::fetch(std::uint64_t generation, const QString& mimeType,
    std::int64_t maxBytes)
{
    Result<int> fd = m_device->receive(generation, mimeType, m_limits.timeout);
    TOLVAN_TRY(fd);
    return readPipe(*fd, *m_device, generation, maxBytes, m_limits.timeout, m_stepDeadline);
}

Status DataControlReader::ensureSameSelection(const Listing& listing) const
{
    if (m_device->generation() != listing.generation)
        return selectionChanged();
    return {};
}

QStringList DataControlReader::lookedAt(const QStringList& offered) const
{
    const qsizetype limit = std::max(m_limits.maxTargets, 0);
    if (offered.size() <= limit)
        return offered;
    logger().write(LogType::Error, "The clipboard owner offered " + std::to_string(offered.size())
            + " types; only the first " + std::to_string(limit) + " and the password hint are read");
    QStringList taken = offered.mid(0, limit);
    // A password manager's hint counts wherever it stands: an owner whose
    // hint came after the limit would otherwise have its password kept.
    for (qsizetype index = limit; index < offered.size(); ++index) {
        if (MimeNames::normalizedMime(offered[index]) == MimeNames::normalizedMime(MimeNames::kPasswordHintMime))
            taken.append(offered[index]);
    }
    return taken;
}

Result<DataControlReader::Listing> DataControlReader::readListing()
{
    m_stepDeadline = std::chrono::steady_clock::now() + m_limits.maxStepDuration;
    if (m_device->isBroken())
        return pasteboardError(PasteboardErrorCode::NoDisplay, "The Wayland connection broke");
    m_device->drainChanges();
    const DataControlDevice::Selection selection = m_device->selection();
    Listing listing;
    listing.generation = selection.generation;
    listing.offeredTargets = lookedAt(selection.mimeTypes);
    // Only the hint is read before the caller decides whether to take the
    // content at all.
    for (const QString& target : hintTargets(listing.offeredTargets)) {
        Result<std::optional<QByteArray>> bytes = fetch(listing.generation, target, m_limits.maxTypeBytes);
        TOLVAN_TRY(bytes);
        if (bytes->has_value())
            listing.shapingData.insert(target, **bytes);
    }
    listing.plan = planPasteboardRead(listing.offeredTargets, listing.shapingData, LinkReading::Pending);
    return listing;
}

Result<DataControlReader::Listing> DataControlReader::readLinks(const Listing& listing)
{
    if (!listing.plan.hasUnreadLinks)
        return listing;
    m_stepDeadline = std::chrono::steady_clock::now() + m_limits.maxStepDuration;
    TOLVAN_TRY(ensureSameSelection(listing));
    Listing linked = listing;
    for (const QString& target : linkTargets(listing.offeredTargets)) {
        Result<std::optional<QByteArray>> bytes = fetch(listing.generation, target, m_limits.maxTypeBytes);
        TOLVAN_TRY(bytes);
        if (bytes->has_value())
            linked.shapingData.insert(target, **bytes);
    }
    linked.plan = planPasteboardRead(linked.offeredTargets, linked.shapingData, LinkReading::Done);
    return linked;
}

Result<std::vector<SystemPasteboardItem>> DataControlReader::readItems(const Listing& listing,
    const std::vector<QStringList>& wantedTypes)
{
    m_stepDeadline = std::chrono::steady_clock::now() + m_limits.maxStepDuration;
    TOLVAN_TRY(ensureSameSelection(listing));
    // What shaping read already counts against the copy's total.
    std::int64_t used = 0;
    for (const auto& sources : listing.plan.items) {
        for (const PasteboardTypeSource& source : sources)
            used += source.data ? source.data->size() : 0;
    }
    return resolvePasteboardRead(listing.plan, wantedTypes, [&](const QString& target) -> Result<std::optional<QByteArray>> {
        const std::int64_t room = std::max<std::int64_t>(0, std::min(m_limits.maxTypeBytes, m_limits.maxTotalBytes - used));
        Result<std::optional<QByteArray>> bytes = fetch(listing.generation, target, room);
        if (bytes && bytes->has_value())
            used += (*bytes)->size();
        return bytes;
    });
}

} // namespace Platform
