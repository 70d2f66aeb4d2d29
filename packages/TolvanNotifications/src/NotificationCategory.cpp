/*
 * Translates a notification category into the platform's form and supplies the hashes that let
 * categories and their actions be kept in hashed containers. Both hashes start from zero and fold
 * in one field after another through combine(), sharing combineAction() so that an action
 * contributes the same fields in both.
 */
#include <TolvanNotifications/NotificationCategory.h>

namespace TolvanNotifications {

namespace {

void combine(std::size_t& seed, std::size_t value)
{
    // The old seed enters through the shifts as well as the xor, so the result depends on the
    // order of the calls: the same two actions swapped generally hash differently.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Equal objects must hash equal, so a field may be mixed in here only if equality compares it too.
void combineAction(std::size_t& seed, const NotificationCategory::Action& action)
{
    combine(seed, std::hash<std::string> {}(action.id));
    combine(seed, std::hash<std::string> {}(action.title));
    combine(seed, std::hash<std::int64_t> {}(action.options.rawValue));
}

} // namespace

// Options are mapped one by one, so the two sets need not share bit values. An option without a
// branch here does not reach the platform.
std::uint64_t platformActionOptions(NotificationCategoryActionOptions options)
{
    std::uint64_t platform = 0;
    if (options.contains(NotificationCategoryActionOption::foreground))
        platform |= Platform::NotificationActionOption::foreground;
    if (options.contains(NotificationCategoryActionOption::destructive))
        platform |= Platform::NotificationActionOption::destructive;
    return platform;
}

Platform::NotificationCategory NotificationCategory::platformCategory() const
{
    Platform::NotificationCategory category { m_id, {}, {}, 0 };
    // The order of the actions is kept.
    for (const auto& action : m_actions)
        category.actions.push_back({ action.id, action.title, platformActionOptions(action.options) });
    return category;
}

} // namespace TolvanNotifications

std::size_t std::hash<TolvanNotifications::NotificationCategory::Action>::operator()(
    const TolvanNotifications::NotificationCategory::Action& action) const
{
    std::size_t seed = 0;
    TolvanNotifications::combineAction(seed, action);
    return seed;
}

std::size_t std::hash<TolvanNotifications::NotificationCategory>::operator()(
    const TolvanNotifications::NotificationCategory& category) const
{
    std::size_t seed = 0;
    TolvanNotifications::combine(seed, std::hash<std::string> {}(category.id()));
    TolvanNotifications::combine(seed, category.actions().size());
    for (const auto& action : category.actions())
        TolvanNotifications::combineAction(seed, action);
    return seed;
}
