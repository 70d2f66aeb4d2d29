#pragma once

#include <memory>

namespace Platform {

template<typename Owner>
class WeakGuard;

// What a callback that may outlive its owner captures in place of `this`:
// it answers the owner while the owner's guard lives, and null after.
//
// Thread: a token may be copied, carried across queues and dropped on any
// thread. `get()` and every use of its answer belong on the thread that
// destroys the owner (for most owners the main thread, for a store context
// its queue): the guard tells that the owner is there when asked, and only
// that thread can be sure it stays there until the callback is done.
template<typename Owner>
class WeakToken {
public:
    // A token of no owner: get() is always null.
    WeakToken() = default;

    Owner* get() const
    {
        const std::shared_ptr<Owner*> cell = m_cell.lock();
        return cell ? *cell : nullptr;
    }
    bool isExpired() const { return m_cell.expired(); }

private:
    friend class WeakGuard<Owner>;
    explicit WeakToken(std::weak_ptr<Owner*> cell)
        : m_cell(std::move(cell))
    {
    }

    std::weak_ptr<Owner*> m_cell;
};

// The owner's half of a weak self reference: the owner keeps one as a
// member and hands its callbacks `token()`. When the guard goes (with the
// owner), or when the owner calls `invalidate()` as its teardown starts,
// every token answers null and the callbacks holding one do nothing.
//
// Declare it as the owner's last member, so that it goes first and no
// callback sees the owner half torn down; an owner whose destructor body can
// run callbacks (a queue drained, a timer stopped) calls invalidate() first.
//
// Ownership: the guard owns a small shared cell; tokens hold it weakly and
// never keep the owner alive. Not copyable: a copy would guard nothing.
template<typename Owner>
class WeakGuard {
public:
    explicit WeakGuard(Owner* owner)
        : m_cell(std::make_shared<Owner*>(owner))
    {
    }
    WeakGuard(const WeakGuard&) = delete;
    WeakGuard& operator=(const WeakGuard&) = delete;

    WeakToken<Owner> token() const { return WeakToken<Owner>(m_cell); }
    // Expires every token now; tokens made later are expired too.
    void invalidate() { m_cell.reset(); }

private:
    std::shared_ptr<Owner*> m_cell;
};

} // namespace Platform
