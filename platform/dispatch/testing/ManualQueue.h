#pragma once

#include <Platform/DispatchQueue.h>

#include <deque>
#include <mutex>

namespace Platform {

// A queue that runs nothing until the test drains it. `sync` runs inline.
class ManualQueue final : public DispatchQueue {
public:
    explicit ManualQueue(std::string label = "manual");

    // Runs queued items, including those queued while draining; returns how many ran.
    std::size_t drain();
    std::size_t pendingCount() const;

    // DispatchQueue
    const std::string& label() const override { return m_label; }
    void async(std::function<void()> work) override;
    void sync(const std::function<void()>& work) override;
    bool isCurrent() const override;

private:
    std::string m_label;
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_items;
};

} // namespace Platform
