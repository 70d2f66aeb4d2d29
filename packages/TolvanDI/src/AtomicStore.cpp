#include <TolvanDI/AtomicStore.h>

#include <Platform/DispatchQueue.h>

#include <semaphore>

namespace TolvanDI::detail {

namespace {

// The stores whose bodies the calling thread is running, innermost first.
struct HeldStore {
    const StoreAccessQueue* queue;
    const HeldStore* outer;
};
thread_local const HeldStore* t_held = nullptr;

} // namespace

struct StoreAccessQueue::Hold::Gate {
    std::binary_semaphore parked { 0 };
    std::binary_semaphore released { 0 };
    HeldStore held {};
};

StoreAccessQueue::StoreAccessQueue(std::string_view name)
    : m_queue(Platform::makeSerialQueue(Platform::queueLabel(name), Platform::QueuePriority::UserInteractive))
{
}

StoreAccessQueue::~StoreAccessQueue() = default;

const std::string& StoreAccessQueue::label() const { return m_queue->label(); }

bool StoreAccessQueue::isCurrent() const
{
    for (auto* held = t_held; held; held = held->outer) {
        if (held->queue == this)
            return true;
    }
    return false;
}

StoreAccessQueue::Hold::Hold(StoreAccessQueue& queue)
    : m_gate(std::make_shared<Gate>())
{
    // The work item keeps the queue busy until the body is done, so bodies of
    // all threads run one at a time and in the queue's order.
    queue.m_queue->async([gate = m_gate] {
        gate->parked.release();
        gate->released.acquire();
    });
    m_gate->parked.acquire();
    m_gate->held = HeldStore { &queue, t_held };
    t_held = &m_gate->held;
}

StoreAccessQueue::Hold::~Hold()
{
    t_held = m_gate->held.outer;
    m_gate->released.release();
}

} // namespace TolvanDI::detail
