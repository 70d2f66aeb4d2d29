#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace Platform {
class DispatchQueue;
}

namespace TolvanDI {

namespace detail {

// The serial queue that guards one store. A body does not run as a work item
// on the queue's thread: the caller parks the queue for the length of the
// body and runs it on its own thread, the way a synchronous dispatch onto a
// serial queue does. Singletons are therefore built on the thread that first
// resolves them, so objects with thread affinity (Qt objects, main-thread
// services) end up where they are used.
class StoreAccessQueue {
public:
    explicit StoreAccessQueue(std::string_view name);
    ~StoreAccessQueue();
    StoreAccessQueue(const StoreAccessQueue&) = delete;
    StoreAccessQueue& operator=(const StoreAccessQueue&) = delete;

    const std::string& label() const;

    // True while the calling thread runs a body of this queue, including
    // from inside a nested access to another store.
    bool isCurrent() const;

    template<typename Body>
    auto run(Body&& body) -> std::invoke_result_t<Body&>
    {
        if (isCurrent())
            return body();
        Hold hold(*this);
        return body();
    }

private:
    class Hold {
    public:
        explicit Hold(StoreAccessQueue& queue);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        struct Gate;
        std::shared_ptr<Gate> m_gate;
    };

    std::unique_ptr<Platform::DispatchQueue> m_queue;
};

} // namespace detail

// A small dictionary guarded by its own serial queue, labelled with the bundle
// identifier followed by "." and the store's name. Every access is
// synchronous; an access made from inside a body of the same store runs
// inline, so a body may use the store again without deadlocking.
// Thread-safe; the store owns its entries.
template<typename Key, typename Value, typename Hash = std::hash<Key>>
class AtomicStore {
public:
    using Dictionary = std::unordered_map<Key, Value, Hash>;

    // What a body of `sync` reads and writes the entries with.
    class Access {
    public:
        std::optional<Value> get(const Key& key) const
        {
            if (auto found = m_store.find(key); found != m_store.end())
                return found->second;
            return std::nullopt;
        }

        // An absent value removes the entry.
        void set(const Key& key, std::optional<Value> value)
        {
            if (value)
                m_store.insert_or_assign(key, std::move(*value));
            else
                m_store.erase(key);
        }

    private:
        friend class AtomicStore;
        explicit Access(Dictionary& store)
            : m_store(store)
        {
        }
        Dictionary& m_store;
    };

    explicit AtomicStore(std::string_view name)
        : m_accessQueue(name)
    {
    }
    AtomicStore(const AtomicStore&) = delete;
    AtomicStore& operator=(const AtomicStore&) = delete;

    const std::string& label() const { return m_accessQueue.label(); }
    bool isCurrent() const { return m_accessQueue.isCurrent(); }

    template<typename Body>
    auto sync(Body&& body) -> std::invoke_result_t<Body&, Access&>
    {
        return m_accessQueue.run([&]() -> std::invoke_result_t<Body&, Access&> {
            Access access(m_store);
            return body(access);
        });
    }

    std::optional<Value> get(const Key& key)
    {
        return sync([&](Access& access) { return access.get(key); });
    }

    void set(const Key& key, std::optional<Value> value)
    {
        sync([&](Access& access) { access.set(key, std::move(value)); });
    }

    void removeAll()
    {
        // The entries are destroyed after the access ends, so a destructor
        // that uses the store again does not find it half-emptied.
        Dictionary removed;
        sync([&](Access&) { removed.swap(m_store); });
    }

private:
    detail::StoreAccessQueue m_accessQueue;
    Dictionary m_store;
};

} // namespace TolvanDI
