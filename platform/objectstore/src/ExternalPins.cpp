#include "ExternalPins.h"

#include <unistd.h>

namespace Platform::detail {

std::shared_ptr<void> ExternalPins::pin(const QString& hash)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_counts[hash];
    }
    return std::shared_ptr<void>(nullptr, [pins = shared_from_this(), hash](void*) { pins->unpin(hash); });
}

bool ExternalPins::isPinned(const QString& hash) const
{
    std::lock_guard lock(m_mutex);
    return m_counts.contains(hash);
}

bool ExternalPins::deferRemoval(const QString& hash)
{
    std::lock_guard lock(m_mutex);
    if (!m_counts.contains(hash))
        return false;
    m_removalPending.insert(hash);
    return true;
}

void ExternalPins::keep(const QString& hash)
{
    std::lock_guard lock(m_mutex);
    m_removalPending.erase(hash);
}

void ExternalPins::unpin(const QString& hash)
{
    std::lock_guard lock(m_mutex);
    auto found = m_counts.find(hash);
    if (found == m_counts.end() || --found->second > 0)
        return;
    m_counts.erase(found);
    // Under the lock: a save that takes the content up again calls keep()
    // before it looks for the file, so it either stops this removal or finds
    // the file gone and writes it anew.
    if (m_removalPending.erase(hash))
        ::unlink((m_folder / hash.toStdString()).c_str());
}

} // namespace Platform::detail
