#pragma once

#include <Platform/Cancellable.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace Platform::detail {

// Observers of one kind of notice. A cancellable may outlive the list; an
// observer may cancel itself or others while a notice is delivered.
// Thread: one queue (the owner's).
template<typename... Args>
class NoticeList {
public:
    AnyCancellable add(std::function<void(Args...)> observer)
    {
        const int id = m_entries->nextId++;
        m_entries->items.push_back({ id, std::make_shared<std::function<void(Args...)>>(std::move(observer)) });
        return AnyCancellable([weak = std::weak_ptr<Entries>(m_entries), id] {
            if (auto entries = weak.lock())
                std::erase_if(entries->items, [id](const Entry& entry) { return entry.id == id; });
        });
    }

    void post(const Args&... arguments)
    {
        const auto items = m_entries->items;
        for (const Entry& entry : items) {
            const bool stillThere = std::any_of(m_entries->items.begin(), m_entries->items.end(),
                [&](const Entry& current) { return current.id == entry.id; });
            if (stillThere)
                (*entry.observer)(arguments...);
        }
    }

    bool isEmpty() const { return m_entries->items.empty(); }

private:
    struct Entry {
        int id;
        std::shared_ptr<std::function<void(Args...)>> observer;
    };
    struct Entries {
        std::vector<Entry> items;
        int nextId { 1 };
    };
    std::shared_ptr<Entries> m_entries { std::make_shared<Entries>() };
};

} // namespace Platform::detail
