#pragma once

#include <Platform/UserDefaults.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace Platform {

class DefaultsWatcher;
class DispatchQueue;

// The user defaults, in memory and optionally backed by one JSON file.
//
// File form (UTF-8 JSON): one object from key to encoded value. A value is
// encoded as
//   text     → JSON string                  "abc"
//   integer  → JSON integer (exact int64)   -42, 9223372036854775807
//   double   → JSON number with a fraction or exponent (1.0, 0.5, 1e+300);
//              NaN and infinities as {"$type": "double", "value": "nan" | "inf" | "-inf"}
//   Boolean  → true / false
//   array    → JSON array of encoded values
//   map      → JSON object of encoded values; a map that itself has a "$type"
//              key is wrapped as {"$type": "map", "value": {...}}
//   bytes    → {"$type": "data", "value": "<standard base64>"}
//   date     → {"$type": "date", "value": <integer nanoseconds since the Unix epoch, UTC>}
// An object with a "$type" key is always a tagged value and has exactly the
// keys "$type" and "value". A top-level key whose value does not decode
// (unknown tag, wrong shape, integer beyond int64, nesting deeper than 256,
// null) is dropped with a logged error and the other keys are kept; the file
// as read is first copied to "<file>.corrupt-<UTC timestamp>", since the next
// write would otherwise lose the dropped values.
//
// Writes: each change rewrites the whole file atomically (temporary file
// beside it, fsync, rename, fsync of the folder) on a thread of the store's
// own, started as the change is made; the changing call does not wait for
// the file and its syncs (a copy changes two values, and waiting cost it
// eight times what the rest of the copy does). Changes made while a write
// runs are written together after it. `synchronize` and destruction write
// what is pending before they return. A symbolic link at the path is kept:
// the write goes to the file it points to. Folders it creates are 0700, the
// file is 0600.
//
// The file is shared with the user and other programs. Before each write the
// file is read again if it changed since it was last read or written, and
// merged: keys changed by this process since then keep their values, every
// other key takes the file's value. Between writes a watcher on the file's
// folder takes changes in as they are saved. Either way observers of keys
// whose effective value changed are told on the main thread (the writing or
// watching thread when there is no QCoreApplication), or by `synchronize` on
// its caller's thread.
//
// A file that cannot be read, is not a JSON object, nests deeper than
// DefaultsJson allows or is larger than 16 MiB is renamed to
// "<file>.corrupt-<UTC timestamp>" with a logged error (at start-up or before
// the next write) and the store starts empty or keeps its values; if it
// cannot be moved aside, the store saves nothing rather than overwrite it.
// A path that holds something other than a regular file (a FIFO, a folder,
// a device) is never opened for reading in a way that blocks, never read and
// never replaced: the store starts empty and each write is refused with a
// logged error.
//
// Thread-safe; identity type. Several instances on one file see each other's
// writes only through the file (UserDefaults::makeSuite shares one instance
// per suite).
class UserDefaultsImpl final : public UserDefaults {
public:
    static constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

    // In memory only: nothing is read or written. For tests.
    UserDefaultsImpl();
    // Reads the file now (a missing file is an empty store) and writes it
    // after every change. Missing folders are created on the first write.
    explicit UserDefaultsImpl(std::filesystem::path file);
    ~UserDefaultsImpl() override;

    UserDefaultsImpl(const UserDefaultsImpl&) = delete;
    UserDefaultsImpl& operator=(const UserDefaultsImpl&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    // UserDefaults
    std::optional<DefaultsValue> value(const QString& key) const override;
    void set(const QString& key, DefaultsValue value) override;
    void remove(const QString& key) override;
    void registerDefaults(const DefaultsValue::Map& defaults) override;
    std::optional<DefaultsValue> registeredValue(const QString& key) const override;
    [[nodiscard]] AnyCancellable observe(const QString& key, Observer observer) override;
    void synchronize() override;

private:
    struct State;
    struct Notification;
    enum class ReadReason { Start, Write, Watch };
    struct ReadOutcome {
        std::vector<Notification> notifications;
        // The file is bad and still in place: writing would destroy it.
        bool isUnsafe { false };
    };

    void store(const QString& key, std::optional<DefaultsValue> value);
    // Answers the notifications for changes it took in from the file.
    [[nodiscard]] std::vector<Notification> persist();
    // The three require State::fileMutex and not State::mutex.
    ReadOutcome takeInFile(ReadReason reason);
    std::vector<Notification> merge(DefaultsValue::Map fileValues);
    void startWatching();
    void takeInOutsideChange();
    // Writes pending changes; tells of outside changes it took in on the
    // main thread, or right here when not `isPosted`.
    void write(bool isPosted);
    static void deliver(const std::vector<Notification>& notifications);
    static void deliverOnMainThread(std::vector<Notification> notifications);

    std::filesystem::path m_file;
    std::shared_ptr<State> m_state;
    std::unique_ptr<DefaultsWatcher> m_watcher;
    std::unique_ptr<DispatchQueue> m_writer; // file-backed only
};

} // namespace Platform
