#pragma once

#include "Platform/Cancellable.h"
#include "Platform/Notification.h"
#include "Platform/Publisher.h"

#include <functional>
#include <memory>
#include <string>

namespace Platform {

// In-process notifications by name. A post reaches the observers of its name
// at that moment, synchronously on the posting thread, in the order they
// registered; an observer given a sender only hears that sender's posts, one
// given none hears every sender.
//
// Threads: post and observe from any thread; no lock is held while an observer
// runs, so observers may post, observe and cancel from inside a delivery, and
// a cancel takes effect at once, even for the post in progress.
// Ownership: observations end when their cancellable does; observations that
// outlive their center simply hear nothing more.
class NotificationCenter final {
public:
    using Observer = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide center. Never destroyed, so it can be used while other
    // statics are torn down.
    static NotificationCenter& defaultCenter();

    void post(std::string name, const void* sender = nullptr, NotificationUserInfo userInfo = {});

    // `sender` null observes every sender.
    [[nodiscard]] AnyCancellable observe(std::string name, const void* sender, Observer observer);

    // The notifications `observe` would deliver, as a publisher; each
    // subscription is one observation.
    Publisher<Notification> publisher(std::string name, const void* sender = nullptr);

private:
    class Registry;
    std::shared_ptr<Registry> m_registry;
};

} // namespace Platform
