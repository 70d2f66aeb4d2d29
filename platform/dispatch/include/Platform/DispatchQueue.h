#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Platform {

enum class QueuePriority { UserInteractive, UserInitiated, Default, Utility, Background };

// A queue that runs work items one after another. `async` returns at once;
// `sync` waits for the item. Unlike a plain serial queue, `sync` on the queue
// the caller already runs on executes the work inline instead of deadlocking,
// which is what nested accesses (a singleton built while another is built)
// rely on.
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;

    virtual const std::string& label() const = 0;
    virtual void async(std::function<void()> work) = 0;
    virtual void sync(const std::function<void()>& work) = 0;
    // True while the calling code runs as a work item of this queue (or, for
    // the main queue, on the main thread).
    virtual bool isCurrent() const = 0;

    template<typename F>
    auto syncResult(F&& work) -> std::invoke_result_t<F&>
    {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            sync([&] { work(); });
        } else {
            std::optional<R> result;
            sync([&] { result.emplace(work()); });
            return std::move(*result);
        }
    }

    // The queue of the Qt event loop. Work posted before the loop runs waits
    // for it.
    static DispatchQueue& main();
};

// A serial queue on its own thread. Destroying it runs the items already
// queued, then joins the thread.
std::unique_ptr<DispatchQueue> makeSerialQueue(std::string label, QueuePriority priority = QueuePriority::Default);

// "<bundle identifier>.<suffix>", the label form every queue of ours uses.
std::string queueLabel(std::string_view suffix);

} // namespace Platform
