#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace Platform {
class ManagedObject;
}

namespace Platform::detail {

// A set of objects that remembers insertion order, with constant-time
// insert, erase and lookup (erased entries leave holes that compaction
// removes). Sets of a to-many relationship can hold a whole history.
class ObjectSet {
public:
    bool insert(ManagedObject* object)
    {
        if (m_index.contains(object))
            return false;
        m_index.emplace(object, m_items.size());
        m_items.push_back(object);
        return true;
    }

    bool erase(ManagedObject* object)
    {
        auto found = m_index.find(object);
        if (found == m_index.end())
            return false;
        m_items[found->second] = nullptr;
        m_index.erase(found);
        if (m_items.size() > 32 && m_index.size() * 2 < m_items.size())
            compact();
        return true;
    }

    bool contains(const ManagedObject* object) const { return m_index.contains(const_cast<ManagedObject*>(object)); }
    std::size_t size() const { return m_index.size(); }
    bool empty() const { return m_index.empty(); }
    void clear()
    {
        if (m_items.capacity() > 4 * m_index.size() + 64)
            std::vector<ManagedObject*>().swap(m_items);
        else
            m_items.clear();
        // Clearing a map zeroes its whole bucket array, which keeps the size
        // of the largest set it ever held: a context's change sets, grown by
        // one big save, would make every later small save pay for it. Only a
        // new map gives the array back (assigning `{}` clears in place).
        if (m_index.bucket_count() > 4 * m_index.size() + 64)
            Index().swap(m_index);
        else
            m_index.clear();
    }

    template<typename F>
    void forEach(F&& function) const
    {
        for (ManagedObject* object : m_items) {
            if (object)
                function(object);
        }
    }

    std::vector<ManagedObject*> toVector() const
    {
        std::vector<ManagedObject*> result;
        result.reserve(m_index.size());
        forEach([&](ManagedObject* object) { result.push_back(object); });
        return result;
    }

private:
    void compact()
    {
        std::vector<ManagedObject*> items;
        items.reserve(m_index.size());
        for (ManagedObject* object : m_items) {
            if (object) {
                m_index[object] = items.size();
                items.push_back(object);
            }
        }
        m_items = std::move(items);
    }

    using Index = std::unordered_map<ManagedObject*, std::size_t>;

    std::vector<ManagedObject*> m_items;
    Index m_index;
};

} // namespace Platform::detail
