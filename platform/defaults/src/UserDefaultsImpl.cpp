#include <Platform/UserDefaultsImpl.h>

#include "DefaultsFile.h"
#include "DefaultsJson.h"
#include "DefaultsWatcher.h"

#include <Platform/DispatchQueue.h>
#include <Platform/SystemLog.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace Platform {

namespace {

const SystemLogger& logger()
{
    static const SystemLogger instance("UserDefaults", "UserDefaults");
    return instance;
}

} // namespace

struct UserDefaultsImpl::State {
    struct Entry {
        UserDefaults::Observer observer;
        // Cleared by cancel, so a notification already collected on this
        // thread is not delivered after it.
        std::atomic<bool> isActive { true };
    };

    mutable std::mutex mutex;
    DefaultsValue::Map stored;
    DefaultsValue::Map registered;
    std::map<QString, std::map<std::uint64_t, std::shared_ptr<Entry>>> observers;
    std::uint64_t nextObserverId { 1 };
    // Counts changes of `stored`, so a writer can tell whether the file
    // already holds a newer snapshot than its own.
    std::uint64_t generation { 0 };
    // Keys set or removed here since the file was last read or written:
    // their values win over the file's when the two are merged.
    std::set<QString> changedKeys;

    // A write of the file waits on the writer's queue.
    std::atomic<bool> isWriteQueued { false };

    // Serialises file reads and writes; taken before `mutex`, never inside it.
    std::mutex fileMutex;
    std::uint64_t writtenGeneration { 0 };
    bool isSavingBlocked { false };
    // The version of the file whose values `stored` holds; nullopt when the
    // file was missing.
    std::optional<DefaultsFile::Stamp> knownStamp;

    // Requires `mutex`.
    std::optional<DefaultsValue> effective(const QString& key) const
    {
        if (auto it = stored.find(key); it != stored.end())
            return it->second;
        if (auto it = registered.find(key); it != registered.end())
            return it->second;
        return std::nullopt;
    }
};

struct UserDefaultsImpl::Notification {
    std::shared_ptr<State::Entry> entry;
    std::optional<DefaultsValue> value;
};

namespace {

std::string asideName(const std::filesystem::path& aside)
{
    return aside.filename().string();
}

} // namespace

UserDefaultsImpl::UserDefaultsImpl()
    : m_state(std::make_shared<State>())
{
}

UserDefaultsImpl::UserDefaultsImpl(std::filesystem::path file)
    : m_file(std::move(file))
    , m_state(std::make_shared<State>())
{
    // Nobody else can see the state yet; the lock only keeps the helpers'
    // requirements honest. Paths stay out of the log; the name of a file put
    // aside is our own.
    std::lock_guard fileLock(m_state->fileMutex);
    if (takeInFile(ReadReason::Start).isUnsafe)
        m_state->isSavingBlocked = true;
    startWatching();
    // A write is short, but a change not yet on disk is lost if the program
    // is killed: the writer runs at normal priority, so that a busy machine
    // cannot hold a change off the disk for as long as the load lasts.
    m_writer = makeSerialQueue(queueLabel("defaults-writer"), QueuePriority::UserInitiated);
}

UserDefaultsImpl::~UserDefaultsImpl()
{
    // First the writer's queue, which runs a write still queued (and may
    // start the watcher); then the watcher, so no call of either runs on a
    // half-destroyed store.
    m_writer.reset();
    m_watcher.reset();
}

void UserDefaultsImpl::synchronize()
{
    write(false);
}

void UserDefaultsImpl::write(bool isPosted)
{
    auto outside = persist();
    if (isPosted)
        deliverOnMainThread(std::move(outside));
    else
        deliver(outside);
}

UserDefaultsImpl::ReadOutcome UserDefaultsImpl::takeInFile(ReadReason reason)
{
    ReadOutcome outcome;
    auto snapshot = DefaultsFile::read(m_file, kMaxFileSize);
    std::optional<std::string> failure;
    std::optional<DefaultsValue::Map> values;
    if (!snapshot) {
        failure = "cannot be read (" + snapshot.error().message + ")";
    } else if (snapshot->kind == DefaultsFile::Snapshot::Kind::Missing) {
        values.emplace();
    } else if (snapshot->kind == DefaultsFile::Snapshot::Kind::NotRegular) {
        // Reading a FIFO or a device could block or never end, and replacing
        // it would break whatever the user set up there.
        if (m_state->knownStamp != snapshot->stamp) {
            logger().write(LogType::Error,
                "The defaults file is not a regular file; it is neither read nor written over, "
                "and settings changed now are kept for this session only");
        }
        m_state->knownStamp = snapshot->stamp;
        return outcome;
    } else {
        auto document = DefaultsJson::decodeDocument(snapshot->bytes);
        if (!document) {
            failure = "is not a defaults file (" + document.error().message + ")";
        } else {
            values = std::move(document->values);
            if (!document->dropped.empty()) {
                // The next write would lose the values left out; a copy keeps them.
                auto copy = DefaultsFile::saveAside(m_file, snapshot->bytes);
                const std::string kept = copy ? "; the file as read is kept as " + asideName(*copy)
                                              : "; keeping a copy failed (" + copy.error().message + ")";
                for (const auto& dropped : document->dropped) {
                    logger().write(LogType::Error,
                        "Dropped the stored value of \"" + dropped.key + "\": " + dropped.reason + kept);
                }
            }
        }
    }

    if (values) {
        m_state->knownStamp = snapshot->stamp;
        outcome.notifications = merge(std::move(*values));
        return outcome;
    }

    if (reason == ReadReason::Watch) {
        // Perhaps a save in several steps; the write that needs the file
        // deals with it if it stays this way.
        logger().write(LogType::Error, "The defaults file changed and " + *failure + "; its values are not taken in yet");
        return outcome;
    }
    auto aside = DefaultsFile::moveAside(m_file);
    if (aside) {
        m_state->knownStamp.reset();
        const char* rest = reason == ReadReason::Start ? ", starting empty" : ", the settings in effect are saved";
        logger().write(LogType::Error, "The defaults file " + *failure + "; moved aside as " + asideName(*aside) + rest);
        return outcome;
    }
    outcome.isUnsafe = true;
    logger().write(LogType::Error,
        "The defaults file " + *failure + " and cannot be moved aside (" + aside.error().message
            + (reason == ReadReason::Start ? "); starting empty and saving nothing, so it is not overwritten"
                                           : "); saving nothing, so it is not overwritten"));
    return outcome;
}

std::vector<UserDefaultsImpl::Notification> UserDefaultsImpl::merge(DefaultsValue::Map fileValues)
{
    std::vector<Notification> notifications;
    std::lock_guard lock(m_state->mutex);
    auto& stored = m_state->stored;
    std::set<QString> keys;
    for (const auto& [key, value] : stored)
        keys.insert(key);
    for (const auto& [key, value] : fileValues)
        keys.insert(key);
    for (const QString& key : keys) {
        if (m_state->changedKeys.contains(key))
            continue;
        const auto before = m_state->effective(key);
        if (auto it = fileValues.find(key); it != fileValues.end())
            stored.insert_or_assign(key, std::move(it->second));
        else
            stored.erase(key);
        const auto after = m_state->effective(key);
        if (before == after)
            continue;
        if (auto observed = m_state->observers.find(key); observed != m_state->observers.end()) {
            for (const auto& [id, entry] : observed->second)
                notifications.push_back({ entry, after });
        }
    }
    return notifications;
}

void UserDefaultsImpl::startWatching()
{
    if (m_file.empty() || m_watcher)
        return;
    std::vector<DefaultsWatcher::Watch> watches;
    auto addWatch = [&](const std::filesystem::path& path) {
        const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
        if (std::filesystem::is_directory(folder))
            watches.push_back({ folder, path.filename().string() });
    };
    addWatch(m_file);
    if (auto target = DefaultsFile::resolveTarget(m_file); target && *target != m_file)
        addWatch(*target);
    if (watches.empty())
        return;
    auto watcher = std::make_unique<DefaultsWatcher>(std::move(watches), [this] { takeInOutsideChange(); });
    if (!watcher->isWatching()) {
        logger().write(LogType::Error,
            "Cannot watch the defaults file; changes made outside are taken in at the next save");
        return;
    }
    m_watcher = std::move(watcher);
}

void UserDefaultsImpl::takeInOutsideChange()
{
    std::vector<Notification> notifications;
    {
        std::lock_guard fileLock(m_state->fileMutex);
        auto current = DefaultsFile::stamp(m_file);
        if (current && *current == m_state->knownStamp)
            return;
        notifications = takeInFile(ReadReason::Watch).notifications;
    }
    deliverOnMainThread(std::move(notifications));
}

// Observers are told on the main thread when there is one, as a change made
// by the program itself would be for most of them.
void UserDefaultsImpl::deliverOnMainThread(std::vector<Notification> notifications)
{
    if (notifications.empty())
        return;
    if (auto* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, [notifications = std::move(notifications)] { deliver(notifications); },
            Qt::QueuedConnection);
        return;
    }
    deliver(notifications);
}


std::optional<DefaultsValue> UserDefaultsImpl::value(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->effective(key);
}

void UserDefaultsImpl::set(const QString& key, DefaultsValue value)
{
    store(key, std::move(value));
}

void UserDefaultsImpl::remove(const QString& key)
{
    store(key, std::nullopt);
}

void UserDefaultsImpl::registerDefaults(const DefaultsValue::Map& defaults)
{
    std::vector<Notification> notifications;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto& [key, value] : defaults) {
            auto before = m_state->effective(key);
            m_state->registered.insert_or_assign(key, value);
            auto after = m_state->effective(key);
            if (before == after)
                continue;
            if (auto it = m_state->observers.find(key); it != m_state->observers.end()) {
                for (const auto& [id, entry] : it->second)
                    notifications.push_back({ entry, after });
            }
        }
    }
    deliver(notifications);
}

std::optional<DefaultsValue> UserDefaultsImpl::registeredValue(const QString& key) const
{
    std::lock_guard lock(m_state->mutex);
    if (auto it = m_state->registered.find(key); it != m_state->registered.end())
        return it->second;
    return std::nullopt;
}

AnyCancellable UserDefaultsImpl::observe(const QString& key, Observer observer)
{
    auto entry = std::make_shared<State::Entry>();
    entry->observer = std::move(observer);
    std::uint64_t id = 0;
    std::optional<DefaultsValue> current;
    {
        std::lock_guard lock(m_state->mutex);
        id = m_state->nextObserverId++;
        m_state->observers[key].emplace(id, entry);
        current = m_state->effective(key);
    }
    entry->observer(current);

    return AnyCancellable([weakState = std::weak_ptr<State>(m_state), entry, key, id] {
        entry->isActive = false;
        auto state = weakState.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        auto it = state->observers.find(key);
        if (it == state->observers.end())
            return;
        it->second.erase(id);
        if (it->second.empty())
            state->observers.erase(it);
    });
}

void UserDefaultsImpl::store(const QString& key, std::optional<DefaultsValue> value)
{
    std::vector<Notification> notifications;
    {
        std::lock_guard lock(m_state->mutex);
        auto& stored = m_state->stored;
        const auto before = m_state->effective(key);
        auto it = stored.find(key);
        if (value) {
            if (it != stored.end() && it->second == *value)
                return;
            stored.insert_or_assign(key, std::move(*value));
        } else {
            if (it == stored.end())
                return;
            stored.erase(it);
        }
        ++m_state->generation;
        if (!m_file.empty())
            m_state->changedKeys.insert(key);
        auto after = m_state->effective(key);
        if (before != after) {
            if (auto observed = m_state->observers.find(key); observed != m_state->observers.end()) {
                for (const auto& [id, entry] : observed->second)
                    notifications.push_back({ entry, after });
            }
        }
    }
    deliver(notifications);
    // One queued write takes in every change made before it starts; a change
    // made while it runs queues the next.
    if (m_writer && !m_state->isWriteQueued.exchange(true)) {
        m_writer->async([this] {
            m_state->isWriteQueued = false;
            write(true);
        });
    }
}

std::vector<UserDefaultsImpl::Notification> UserDefaultsImpl::persist()
{
    std::vector<Notification> outside;
    if (m_file.empty())
        return outside;
    std::lock_guard fileLock(m_state->fileMutex);
    if (m_state->isSavingBlocked)
        return outside;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->generation == m_state->writtenGeneration)
            return outside;
    }
    // Never write over a change not yet read: take in what others wrote
    // since the last look, keeping the keys changed here.
    auto current = DefaultsFile::stamp(m_file);
    if (!current || *current != m_state->knownStamp) {
        auto outcome = takeInFile(ReadReason::Write);
        outside = std::move(outcome.notifications);
        if (outcome.isUnsafe)
            return outside;
    }
    std::uint64_t generation = 0;
    DefaultsValue::Map snapshot;
    std::set<QString> changedKeys;
    {
        std::lock_guard lock(m_state->mutex);
        generation = m_state->generation;
        snapshot = m_state->stored;
        changedKeys = std::exchange(m_state->changedKeys, {});
    }
    auto written = DefaultsFile::writeAtomically(m_file, DefaultsJson::encodeDocument(snapshot));
    if (!written) {
        // The value stays in effect; the next change writes everything again.
        logger().write(LogType::Error, "Could not save the user defaults: " + written.error().message);
        std::lock_guard lock(m_state->mutex);
        m_state->changedKeys.merge(changedKeys);
        return outside;
    }
    m_state->knownStamp = *written;
    m_state->writtenGeneration = generation;
    startWatching();
    return outside;
}

void UserDefaultsImpl::deliver(const std::vector<Notification>& notifications)
{
    for (const auto& notification : notifications) {
        if (notification.entry->isActive)
            notification.entry->observer(notification.value);
    }
}

} // namespace Platform
