#pragma once

#include <Platform/PasteboardMimeMapping.h>
#include <Platform/Result.h>
#include <Platform/WaylandConnection.h>

#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;
struct wl_seat;

namespace Platform {

// The clipboard of one seat as the wlr data-control protocol shows it: every
// new selection, whoever made it and whichever window has the focus, and a
// source of our own that answers for what we write.
//
// Thread: the protocol objects live on the connection's thread, where every
// listener runs; the other threads ask through the methods below, which
// post to it. The selection's generation rises by one with each selection
// event (another program's copy, a clear, our own write echoed back), never
// for the primary selection; `changes` is written on each, so a reader
// waiting on a pipe wakes when the content it reads is replaced.
//
// Ownership: made by `open` and shared; the protocol objects are destroyed
// on the connection's thread when the last holder lets go. A broken
// connection leaves the last generation standing; later requests fail as
// NoDisplay.
class DataControlDevice : public std::enable_shared_from_this<DataControlDevice> {
public:
    struct Selection {
        // How many selection events came before this one.
        std::uint64_t generation { 0 };
        // The types the selection's owner offers, in its order; empty when
        // the clipboard is empty.
        QStringList mimeTypes;
        // The selection is the echo of our own source, which still answers.
        bool isOwn { false };
    };

    // Nothing when the compositor offers no data-control manager or no seat.
    static std::shared_ptr<DataControlDevice> open(std::shared_ptr<WaylandConnection> connection);

    ~DataControlDevice();
    DataControlDevice(const DataControlDevice&) = delete;
    DataControlDevice& operator=(const DataControlDevice&) = delete;

    // Any thread.
    Selection selection() const;
    std::uint64_t generation() const { return m_generation.load(); }
    // Readable (POLLIN) after each selection event; drain with drainChanges.
    int changes() const { return m_changesFd; }
    void drainChanges() const;
    bool isBroken() const;

    // Asks the owner of the selection of `generation` for one type: the
    // read end of a pipe it writes into and closes. ContentChanged when a
    // newer selection replaced it, NoDisplay when the connection broke,
    // Timeout when the connection's thread does not answer within `timeout`.
    [[nodiscard]] Result<int> receive(std::uint64_t generation, const QString& mimeType, std::chrono::milliseconds timeout);

    // Makes `formats` the selection (an empty list clears the clipboard),
    // answered from the connection's thread until another selection
    // replaces it, and waits until the compositor has announced it: the
    // generation then counts the write. Gives the generation after it.
    // When the compositor does not answer within `timeout` the generation
    // is raised here, so a write always counts.
    std::uint64_t setSelection(std::vector<MimeFormat> formats, std::chrono::milliseconds timeout);

    // For the listeners (connection's thread only).
    struct Offer;
    void handleDataOffer(zwlr_data_control_offer_v1* offer);
    void handleOfferType(zwlr_data_control_offer_v1* offer, const char* mimeType);
    void handleSelection(zwlr_data_control_offer_v1* offer);
    void handlePrimarySelection(zwlr_data_control_offer_v1* offer);
    void handleFinished();
    void handleSend(zwlr_data_control_source_v1* source, const char* mimeType, int fd);
    void handleCancelled(zwlr_data_control_source_v1* source);
    void handleSyncDone(std::uint64_t writeNumber);

private:
    struct Source;

    explicit DataControlDevice(std::shared_ptr<WaylandConnection> connection);
    void bindOnThread(const WaylandGlobal& managerGlobal, const WaylandGlobal& seatGlobal);
    void destroyOnThread();
    void raiseGeneration(Selection next);
    void serve(std::shared_ptr<const QByteArray> bytes, int fd);

    std::shared_ptr<WaylandConnection> m_connection;
    int m_changesFd { -1 };
    std::atomic<std::uint64_t> m_generation { 0 };
    mutable std::mutex m_mutex;
    Selection m_selection;
    bool m_isBroken { false };
    // Writes waiting for the compositor to announce them.
    std::uint64_t m_confirmedWrite { 0 };
    std::condition_variable m_writeConfirmed;

    // The connection's thread only.
    wl_seat* m_seat { nullptr };
    zwlr_data_control_manager_v1* m_manager { nullptr };
    zwlr_data_control_device_v1* m_device { nullptr };
    std::vector<std::unique_ptr<Offer>> m_pendingOffers;
    std::unique_ptr<Offer> m_currentOffer;
    std::unique_ptr<Source> m_source;
    std::uint64_t m_nextWriteNumber { 0 };
    // The write whose echo is awaited, and whether a selection came since.
    std::uint64_t m_awaitedWrite { 0 };
    bool m_selectionSinceWrite { false };
};

} // namespace Platform
