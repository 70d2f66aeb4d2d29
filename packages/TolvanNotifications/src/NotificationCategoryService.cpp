/*
 * Collects the registered categories and passes them to the notification centre. Each registration
 * sends the whole collection again, not just the newcomer, so earlier categories stay in the list.
 */
#include <TolvanNotifications/DIRegistrations.h>
#include <TolvanNotifications/NotificationCategoryService.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanNotifications {

NotificationCategoryServiceImpl::NotificationCategoryServiceImpl()
    : m_notificationCenter(notificationCenter)
{
}

void NotificationCategoryServiceImpl::registerCategory(const NotificationCategory& category)
{
    // m_categories has no lock; keeping to the main thread is what protects it.
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_categories.insert(category);
    std::vector<Platform::NotificationCategory> platformCategories;
    platformCategories.reserve(m_categories.size());
    for (const auto& member : m_categories)
        platformCategories.push_back(member.platformCategory());
    (*m_notificationCenter)->setNotificationCategories(std::move(platformCategories));
}

} // namespace TolvanNotifications
