/*
 * Delivers notifications by name through a shared registry. observe is a thin layer over
 * publisher, and subscribing to that publisher runs Registry::add, which files an entry under the
 * name and returns the cancellable that takes it out again. post copies the entries of a name
 * under the lock and calls the subscribers after releasing it. The active flag in each entry
 * carries a cancel to a post that is already walking its copy.
 */
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Platform {

// The observers by name. Publishers handed out hold it strongly and
// cancellables weakly, so neither dangles when the center goes first.
class NotificationCenter::Registry final : public std::enable_shared_from_this<Registry> {
public:
    AnyCancellable add(const std::string& name, const void* sender, Subscriber<Notification> subscriber)
    {
        auto entry = std::make_shared<Entry>(sender, std::move(subscriber));
        {
            std::lock_guard lock(m_mutex);
            m_entries[name].push_back(entry);
        }
        return AnyCancellable([weakRegistry = weak_from_this(), name, weakEntry = std::weak_ptr<Entry>(entry)] {
            auto cancelled = weakEntry.lock();
            // Nothing is left to cancel once neither the registry nor a post in progress holds the
            // entry.
            if (!cancelled)
                return;
            // Comes before the removal because a running post no longer looks at the map; only the
            // flag can stop it.
            cancelled->isActive.store(false, std::memory_order_release);
            if (auto registry = weakRegistry.lock())
                registry->remove(name, cancelled);
        });
    }

    void post(const Notification& notification)
    {
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(notification.name);
            if (it == m_entries.end())
                return;
            // Copies shared pointers, so an entry removed during the delivery stays alive until
            // the loop ends. One added during the delivery is not in the copy and waits for the
            // next post.
            entries = it->second;
        }
        for (const auto& entry : entries) {
            // An entry with a sender also skips posts whose sender is null.
            if (entry->sender && entry->sender != notification.sender)
                continue;
            // Read right before each call rather than once per post, so a cancel made by an
            // earlier observer counts. The acquire pairs with the release in the cancellable.
            if (entry->isActive.load(std::memory_order_acquire))
                entry->subscriber(notification);
        }
    }

private:
    struct Entry {
        Entry(const void* s, Subscriber<Notification> sub)
            : sender(s)
            , subscriber(std::move(sub))
        {
        }
        const void* sender;
        Subscriber<Notification> subscriber;
        std::atomic<bool> isActive { true };
    };

    void remove(const std::string& name, const std::shared_ptr<Entry>& entry)
    {
        // The caller still holds `entry`, so it is never destroyed under the lock.
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(name);
        if (it == m_entries.end())
            return;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
        // Dropping the empty list keeps the map from growing with names that are no longer
        // observed.
        if (list.empty())
            m_entries.erase(it);
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, std::vector<std::shared_ptr<Entry>>> m_entries;
};

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<Registry>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static auto* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(std::string name, const void* sender, NotificationUserInfo userInfo)
{
    m_registry->post(Notification { std::move(name), sender, std::move(userInfo) });
}

AnyCancellable NotificationCenter::observe(std::string name, const void* sender, Observer observer)
{
    return publisher(std::move(name), sender).sink(std::move(observer));
}

Publisher<Notification> NotificationCenter::publisher(std::string name, const void* sender)
{
    return Publisher<Notification>([registry = m_registry, name = std::move(name), sender](Subscriber<Notification> subscriber) {
        return registry->add(name, sender, std::move(subscriber));
    });
}

} // namespace Platform
