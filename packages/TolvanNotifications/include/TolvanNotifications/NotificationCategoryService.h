#pragma once

#include <TolvanNotifications/NotificationCategory.h>

#include <TolvanDI/Injected.h>

#include <memory>
#include <unordered_set>

namespace TolvanNotifications {

class NotificationCategoryService {
public:
    virtual ~NotificationCategoryService() = default;
    // Adds the category to every one registered so far and hands the whole
    // set to the centre. Never fails.
    virtual void registerCategory(const NotificationCategory& category) = 0;
};

// Keeps every category registered in this process (equal values once; the
// same id with other actions is a further member) and gives the centre the
// complete set each time, replacing whatever it held. Main thread only;
// lives for the process.
class NotificationCategoryServiceImpl final : public NotificationCategoryService {
public:
    NotificationCategoryServiceImpl();

    const std::unordered_set<NotificationCategory>& categories() const { return m_categories; }

    // NotificationCategoryService
    void registerCategory(const NotificationCategory& category) override;

private:
    TolvanDI::Injected<std::shared_ptr<Platform::UserNotificationCenter>> m_notificationCenter;
    std::unordered_set<NotificationCategory> m_categories;
};

} // namespace TolvanNotifications
