#include <Platform/UserDefaultsImpl.h>

#include "DefaultsFile.h"
#include "DefaultsJson.h"

#include <Platform/SystemLog.h>

#include <atomic>
#include <map>
#include <mutex>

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

    // Serialises file writes; taken before `mutex`, never inside it.
    std::mutex fileMutex;
    std::uint64_t writtenGeneration { 0 };
    bool isSavingBlocked { false };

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
    // Nobody else can see the state yet, so loading needs no lock. Paths stay
    // out of the log; the name of a file put aside is our own.
    auto contents = DefaultsFile::read(m_file, kMaxFileSize);
    std::optional<std::string> failure;
    if (!contents) {
        failure = "cannot be read (" + contents.error().message + ")";
    } else if (contents->has_value()) {
        auto document = DefaultsJson::decodeDocument(**contents);
        if (!document) {
            failure = "is not a defaults file (" + document.error().message + ")";
        } else {
            m_state->stored = std::move(document->values);
            if (!document->dropped.empty()) {
                // The next write would lose the values left out; a copy keeps them.
                auto copy = DefaultsFile::saveAside(m_file, **contents);
                const std::string kept = copy ? "; the file as read is kept as " + asideName(*copy)
                                              : "; keeping a copy failed (" + copy.error().message + ")";
                for (const auto& dropped : document->dropped) {
                    logger().write(LogType::Error,
                        "Dropped the stored value of \"" + dropped.key + "\": " + dropped.reason + kept);
                }
            }
        }
    }
    if (!failure)
        return;

    auto aside = DefaultsFile::moveAside(m_file);
    if (aside) {
        logger().write(LogType::Error,
            "The defaults file " + *failure + "; moved aside as " + asideName(*aside) + ", starting empty");
    } else {
        m_state->isSavingBlocked = true;
        logger().write(LogType::Error,
            "The defaults file " + *failure + " and cannot be moved aside (" + aside.error().message
                + "); starting empty and saving nothing, so it is not overwritten");
    }
}

UserDefaultsImpl::~UserDefaultsImpl() = default;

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
        auto after = m_state->effective(key);
        if (before != after) {
            if (auto observed = m_state->observers.find(key); observed != m_state->observers.end()) {
                for (const auto& [id, entry] : observed->second)
                    notifications.push_back({ entry, after });
            }
        }
    }
    persist();
    deliver(notifications);
}

void UserDefaultsImpl::persist()
{
    if (m_file.empty())
        return;
    std::lock_guard fileLock(m_state->fileMutex);
    if (m_state->isSavingBlocked)
        return;
    std::uint64_t generation = 0;
    DefaultsValue::Map snapshot;
    {
        std::lock_guard lock(m_state->mutex);
        generation = m_state->generation;
        if (generation == m_state->writtenGeneration)
            return;
        snapshot = m_state->stored;
    }
    auto status = DefaultsFile::writeAtomically(m_file, DefaultsJson::encodeDocument(snapshot));
    if (!status) {
        // The value stays in effect; the next change writes everything again.
        logger().write(LogType::Error, "Could not save the user defaults: " + status.error().message);
        return;
    }
    m_state->writtenGeneration = generation;
}

void UserDefaultsImpl::deliver(const std::vector<Notification>& notifications)
{
    for (const auto& notification : notifications) {
        if (notification.entry->isActive)
            notification.entry->observer(notification.value);
    }
}

} // namespace Platform
