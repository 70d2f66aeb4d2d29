#pragma once

#include <TolvanNotifications/OptionSet.h>

#include <Platform/UserNotificationCenter.h>

#include <string>
#include <vector>

namespace TolvanNotifications {

struct NotificationCategoryActionOptionsTag;
using NotificationCategoryActionOptions = OptionSet<NotificationCategoryActionOptionsTag>;

// The two named options; their raw values differ from the centre's.
namespace NotificationCategoryActionOption {
inline constexpr NotificationCategoryActionOptions foreground { 2 };
inline constexpr NotificationCategoryActionOptions destructive { 4 };
}

// foreground (2) -> the centre's foreground (4), destructive (4) -> its
// destructive (2); every other bit is dropped.
std::uint64_t platformActionOptions(NotificationCategoryActionOptions options);

// A named group of actions offered with a notification of that category.
// A plain value; equal when ids and action lists (in order) are equal.
class NotificationCategory {
public:
    struct Action {
        std::string id;
        std::string title;
        NotificationCategoryActionOptions options;
        bool operator==(const Action&) const = default;
    };

    explicit NotificationCategory(std::string id)
        : m_id(std::move(id))
    {
    }

    const std::string& id() const { return m_id; }
    const std::vector<Action>& actions() const { return m_actions; }
    std::vector<Action>& actions() { return m_actions; }

    void addAction(std::string actionId, std::string title, NotificationCategoryActionOptions options)
    {
        m_actions.push_back(Action { std::move(actionId), std::move(title), options });
    }

    Platform::NotificationCategory platformCategory() const;

    bool operator==(const NotificationCategory&) const = default;

private:
    std::string m_id;
    std::vector<Action> m_actions;
};

} // namespace TolvanNotifications

template<>
struct std::hash<TolvanNotifications::NotificationCategory::Action> {
    std::size_t operator()(const TolvanNotifications::NotificationCategory::Action& action) const;
};
template<>
struct std::hash<TolvanNotifications::NotificationCategory> {
    std::size_t operator()(const TolvanNotifications::NotificationCategory& category) const;
};
