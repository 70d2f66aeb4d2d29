#pragma once

#include <any>
#include <map>
#include <string>

namespace Platform {

// Extra values a notification carries, by key. Values are whatever the poster
// documents for its notification (object ids, texts, counts, lists of them).
using NotificationUserInfo = std::map<std::string, std::any>;

// One posted notification, handed to observers by reference for the length of
// the delivery.
struct Notification {
    std::string name;
    // Identity of the poster, only ever compared; never dereferenced here.
    const void* sender { nullptr };
    NotificationUserInfo userInfo;

    // The value under `key` if present and of type T, else null.
    template<typename T>
    const T* value(const std::string& key) const
    {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

} // namespace Platform
