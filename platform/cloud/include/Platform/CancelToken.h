#pragma once

#include <functional>
#include <memory>

namespace Platform {

// Cancels a cloud request from any thread. A backend installs a hook while a
// request runs (for SQLite, an interrupt of the statement in flight); a child
// token is cancelled with its parent. Copies share one state; a default token
// is never cancelled unless cancel() is called on it or a copy.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    CancelToken child() const;

    // The hook runs once, on the thread that cancels (at once when the token is
    // cancelled already). The returned guard removes it; after the guard is
    // gone the hook never runs.
    class HookGuard {
    public:
        HookGuard() = default;
        explicit HookGuard(std::function<void()> remove);
        HookGuard(HookGuard&&) noexcept;
        HookGuard& operator=(HookGuard&&) noexcept;
        HookGuard(const HookGuard&) = delete;
        HookGuard& operator=(const HookGuard&) = delete;
        ~HookGuard();

    private:
        std::function<void()> m_remove;
    };
    [[nodiscard]] HookGuard installHook(std::function<void()> hook) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Platform
