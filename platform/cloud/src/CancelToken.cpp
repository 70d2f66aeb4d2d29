/*
 * Spreads a cancellation from a token to its hooks and then to its living descendants. The state's
 * mutex settles the race with a cancel: a hook or child registered first is reached by it, while
 * one that comes later is run or cancelled at once. A HookGuard takes its hook out again when
 * destroyed.
 */
#include <Platform/CancelToken.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform {

struct CancelToken::State {
    std::mutex mutex;
    std::atomic<bool> cancelled { false };
    std::map<int, std::function<void()>> hooks;
    int nextHook { 0 };
    std::vector<std::weak_ptr<State>> children;

    static void cancel(const std::shared_ptr<State>& state)
    {
        std::vector<std::weak_ptr<State>> children;
        {
            std::lock_guard lock(state->mutex);
            // Only the first cancel gets past here, so no hook runs twice. A hook must not install
            // another hook or make a child on this token, since the mutex held here is not
            // recursive.
            if (state->cancelled.exchange(true))
                return;
            // Hooks run under the lock so that a guard being destroyed on the
            // request's thread waits for a hook in flight.
            for (auto& [id, hook] : state->hooks)
                hook();
            state->hooks.clear();
            children.swap(state->children);
        }
        // Children are cancelled after the lock is released, so this walk never holds two states'
        // mutexes at once.
        for (auto& weakChild : children) {
            if (auto child = weakChild.lock())
                cancel(child);
        }
    }
};

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{
}

void CancelToken::cancel() const { State::cancel(m_state); }

bool CancelToken::isCancelled() const { return m_state->cancelled.load(); }

CancelToken CancelToken::child() const
{
    CancelToken child;
    bool cancelNow = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            cancelNow = true;
        else
            m_state->children.push_back(child.m_state);
    }
    if (cancelNow)
        child.cancel();
    return child;
}

CancelToken::HookGuard CancelToken::installHook(std::function<void()> hook) const
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->cancelled) {
        lock.unlock();
        hook();
        return HookGuard();
    }
    const int id = m_state->nextHook++;
    m_state->hooks.emplace(id, std::move(hook));
    // Weak, so a guard does not keep the state alive; after a cancel has cleared the hooks, its
    // erase finds nothing.
    std::weak_ptr<State> weak = m_state;
    return HookGuard([weak, id] {
        if (auto state = weak.lock()) {
            std::lock_guard guardLock(state->mutex);
            state->hooks.erase(id);
        }
    });
}

CancelToken::HookGuard::HookGuard(std::function<void()> remove)
    : m_remove(std::move(remove))
{
}

// A moved-from std::function may still hold its target; the exchange empties it, so one guard
// alone removes the hook.
CancelToken::HookGuard::HookGuard(HookGuard&& other) noexcept
    : m_remove(std::exchange(other.m_remove, {}))
{
}

CancelToken::HookGuard& CancelToken::HookGuard::operator=(HookGuard&& other) noexcept
{
    if (this != &other) {
        if (m_remove)
            m_remove();
        m_remove = std::exchange(other.m_remove, {});
    }
    return *this;
}

CancelToken::HookGuard::~HookGuard()
{
    if (m_remove)
        m_remove();
}

} // namespace Platform
