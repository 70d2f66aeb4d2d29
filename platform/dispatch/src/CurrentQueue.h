#pragma once

namespace Platform {

class DispatchQueue;

// Which of our serial queues the calling thread is draining, the way a
// queue-specific key answers "am I on this queue".
namespace CurrentQueue {

bool isCurrent(const DispatchQueue* queue);

class Scope {
public:
    explicit Scope(const DispatchQueue* queue);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const DispatchQueue* m_previous;
};

} // namespace CurrentQueue
} // namespace Platform
