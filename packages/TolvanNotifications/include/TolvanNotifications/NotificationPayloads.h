#pragma once

#include <TolvanNotifications/OptionSet.h>

#include <cstdint>
#include <functional>
#include <string>

namespace TolvanNotifications {

struct PresentationOptionsTag;
// How a notification is shown while one of Tolvan's windows is active.
using PresentationOptions = OptionSet<PresentationOptionsTag>;
namespace PresentationOption {
inline constexpr PresentationOptions badge { 2 };
inline constexpr PresentationOptions sound { 4 };
inline constexpr PresentationOptions list { 8 };
inline constexpr PresentationOptions banner { 16 };
}

// badge 2 -> 1, sound 4 -> 2, list 8 -> 8, banner 16 -> 16; other bits dropped.
std::uint64_t platformPresentationOptions(PresentationOptions options);

// A notification about to be shown while Tolvan is in front. The consumer
// answers once through `complete` (or `completionHandler` with the centre's
// option bits); without an answer the stream's handler answers "not shown"
// after 3 s.
template<typename Model>
struct NotificationWillPresentPayload {
    Model notification;
    std::function<void(std::uint64_t)> completionHandler;

    void complete(PresentationOptions options) const { completionHandler(platformPresentationOptions(options)); }
};

// What the user did: opened the notification, or picked an action (or the
// centre reported another action id).
struct NotificationResponseAction {
    enum class Kind { defaultAction, custom };
    Kind kind { Kind::defaultAction };
    std::string identifier; // empty for the default action

    static NotificationResponseAction defaultAction() { return {}; }
    static NotificationResponseAction custom(std::string id) { return { Kind::custom, std::move(id) }; }
    bool operator==(const NotificationResponseAction&) const = default;
};

template<typename Model>
struct NotificationDidReceivePayload {
    Model notification;
    NotificationResponseAction action;
    std::function<void()> completionHandler;

    void complete() const { completionHandler(); }
};

} // namespace TolvanNotifications
