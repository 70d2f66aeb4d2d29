#pragma once

#include <TolvanCore/CollectionChange.h>

#include <Platform/Fatal.h>
#include <Platform/Publisher.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace TolvanCore {

// The contract of a collection that screens receive instead of fetching:
// elements at integer positions 0 ..< numberOfElements(), and a publisher that
// reports each change of the contents as a CollectionChange. Every new
// subscriber of the publisher first receives `reload`.
//
// Nothing is cached here: every read asks the source again, so a read always
// shows the source's current state, notified or not.
//
// Thread: the main thread, where the sources live (they are fed by the
// store's view context). Positions outside the valid range are programming
// errors and stop the process; element(at:) is the bounds-safe access.
template<typename Element>
class ObservableCollection {
public:
    using Index = std::int64_t;
    using value_type = Element;

    virtual ~ObservableCollection() = default;

    // Never negative.
    virtual Index numberOfElements() const = 0;
    // 0 <= index < numberOfElements().
    virtual Element elementAtIndex(Index index) const = 0;
    virtual Platform::Publisher<CollectionChange> changesetPublisher() const = 0;

    // Random-access iteration over the current contents; positions are re-read
    // at each dereference.
    class Iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag; // dereferencing yields a value
        using value_type = Element;
        using difference_type = std::ptrdiff_t;
        using reference = Element;

        Iterator() = default;
        Iterator(const ObservableCollection* collection, Index index)
            : m_collection(collection)
            , m_index(index)
        {
        }

        Element operator*() const { return (*m_collection)[m_index]; }
        Element operator[](difference_type offset) const { return (*m_collection)[m_index + offset]; }
        Index index() const { return m_index; }

        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator copy = *this;
            ++m_index;
            return copy;
        }
        Iterator& operator--()
        {
            --m_index;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator copy = *this;
            --m_index;
            return copy;
        }
        Iterator& operator+=(difference_type offset)
        {
            m_index += offset;
            return *this;
        }
        Iterator& operator-=(difference_type offset)
        {
            m_index -= offset;
            return *this;
        }
        friend Iterator operator+(Iterator iterator, difference_type offset) { return iterator += offset; }
        friend Iterator operator+(difference_type offset, Iterator iterator) { return iterator += offset; }
        friend Iterator operator-(Iterator iterator, difference_type offset) { return iterator -= offset; }
        friend difference_type operator-(const Iterator& lhs, const Iterator& rhs) { return lhs.m_index - rhs.m_index; }
        friend bool operator==(const Iterator& lhs, const Iterator& rhs) { return lhs.m_index == rhs.m_index; }
        friend auto operator<=>(const Iterator& lhs, const Iterator& rhs) { return lhs.m_index <=> rhs.m_index; }

    private:
        const ObservableCollection* m_collection { nullptr };
        Index m_index { 0 };
    };

    struct IndexRange {
        Index lowerBound { 0 };
        Index upperBound { 0 }; // excluded
        bool contains(Index index) const { return lowerBound <= index && index < upperBound; }
        bool operator==(const IndexRange&) const = default;
    };

    Index startIndex() const
    {
        checkCount(numberOfElements());
        return 0;
    }
    Index endIndex() const { return checkCount(numberOfElements()); }
    Index count() const { return endIndex(); }
    bool isEmpty() const { return count() == 0; }
    // The half-open range 0 ..< numberOfElements().
    IndexRange indexRange() const { return { 0, endIndex() }; }

    // The element at `index`; stops the process outside 0 ..< numberOfElements().
    Element operator[](Index index) const
    {
        const Index size = endIndex();
        if (index < 0 || index >= size)
            Platform::fatalError("Index " + std::to_string(index) + " out of range 0..<" + std::to_string(size));
        return elementAtIndex(index);
    }
    // The element at `index`, or nothing outside 0 ..< numberOfElements().
    std::optional<Element> element(Index index) const
    {
        if (index < 0 || index >= endIndex())
            return std::nullopt;
        return elementAtIndex(index);
    }

    Iterator begin() const { return Iterator(this, startIndex()); }
    Iterator end() const { return Iterator(this, endIndex()); }

private:
    static Index checkCount(Index count)
    {
        if (count < 0)
            Platform::fatalError("Negative number of elements: " + std::to_string(count));
        return count;
    }
};

} // namespace TolvanCore
