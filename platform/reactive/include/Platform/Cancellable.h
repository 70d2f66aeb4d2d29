#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace Platform {

// Owns one subscription (or any other registration) and ends it when cancelled
// or destroyed. Move-only. Owners keep it as a member, so the subscription ends
// with them.
class AnyCancellable {
public:
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    AnyCancellable(AnyCancellable&& other) noexcept
        : m_cancel(std::exchange(other.m_cancel, nullptr))
    {
    }
    AnyCancellable& operator=(AnyCancellable&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    AnyCancellable(const AnyCancellable&) = delete;
    AnyCancellable& operator=(const AnyCancellable&) = delete;
    ~AnyCancellable() { cancel(); }

    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }
    bool isActive() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// A bag of subscriptions that end together.
class CancellableSet {
public:
    void insert(AnyCancellable cancellable) { m_items.push_back(std::move(cancellable)); }
    void clear() { m_items.clear(); }
    std::size_t size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.empty(); }

private:
    std::vector<AnyCancellable> m_items;
};

} // namespace Platform
