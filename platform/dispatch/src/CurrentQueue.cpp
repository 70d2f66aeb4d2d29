/*
 * Keeps one pointer per thread to the queue being drained; each Scope saves the previous value and
 * restores it, so scopes nest.
 */
#include "CurrentQueue.h"

namespace Platform::CurrentQueue {

namespace {
thread_local const DispatchQueue* t_current = nullptr;
}

bool isCurrent(const DispatchQueue* queue) { return queue != nullptr && t_current == queue; }

Scope::Scope(const DispatchQueue* queue)
    : m_previous(t_current)
{
    t_current = queue;
}

Scope::~Scope() { t_current = m_previous; }

} // namespace Platform::CurrentQueue
