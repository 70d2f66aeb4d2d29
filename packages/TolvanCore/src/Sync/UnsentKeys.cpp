// Keys saved in the view context and not yet in the change log. Noted as the
// view context saves and read on the sync's worker; a mutex guards them.

#include <TolvanCore/Sync/UnsentKeys.h>

namespace TolvanCore::Sync {

void UnsentKeys::add(const QString& objectURI, const std::vector<std::string>& keys)
{
    std::lock_guard lock(m_mutex);
    auto& held = m_keys[objectURI];
    held.insert(keys.begin(), keys.end());
}

void UnsentKeys::forget(const QString& objectURI, const std::vector<std::string>& keys)
{
    std::lock_guard lock(m_mutex);
    auto found = m_keys.find(objectURI);
    if (found == m_keys.end())
        return;
    for (const std::string& key : keys) {
        if (auto one = found->second.find(key); one != found->second.end())
            found->second.erase(one);
    }
    if (found->second.empty())
        m_keys.erase(found);
}

std::set<std::string> UnsentKeys::keysOf(const QString& objectURI) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_keys.find(objectURI);
    if (found == m_keys.end())
        return {};
    return { found->second.begin(), found->second.end() };
}

} // namespace TolvanCore::Sync
