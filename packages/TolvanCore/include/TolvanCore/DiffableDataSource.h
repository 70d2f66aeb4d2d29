#pragma once

#include <TolvanCore/CollectionBinding.h>
#include <TolvanCore/ObservableCollection.h>

#include <QString>

#include <algorithm>
#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace TolvanCore {

// What a diffable data source shows: sections of item identifiers in order,
// and the items whose content must be read again. A plain value.
template<typename ItemIdentifier>
class CollectionSnapshot {
public:
    struct Section {
        QString identifier;
        std::vector<ItemIdentifier> items;
        bool operator==(const Section&) const = default;
    };

    void appendSection(QString identifier) { m_sections.push_back({ std::move(identifier), {} }); }
    // To the last section; there must be one.
    void appendItems(std::vector<ItemIdentifier> items)
    {
        std::vector<ItemIdentifier>& section = m_sections.back().items;
        section.insert(section.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    void reloadItems(std::vector<ItemIdentifier> items)
    {
        m_reloadedItems.insert(m_reloadedItems.end(), std::make_move_iterator(items.begin()),
            std::make_move_iterator(items.end()));
    }

    const std::vector<Section>& sections() const { return m_sections; }
    // Every item of every section, in order.
    std::vector<ItemIdentifier> itemIdentifiers() const
    {
        std::vector<ItemIdentifier> items;
        for (const Section& section : m_sections)
            items.insert(items.end(), section.items.begin(), section.items.end());
        return items;
    }
    const std::vector<ItemIdentifier>& reloadedItemIdentifiers() const { return m_reloadedItems; }

    bool operator==(const CollectionSnapshot&) const = default;

private:
    std::vector<Section> m_sections;
    std::vector<ItemIdentifier> m_reloadedItems;
};

// A collection view's data source that takes whole snapshots and works out
// the insertions, deletions and moves itself by comparing the identifiers of
// the old and the new snapshot. Implementations hold the view; they must be
// owned by a std::shared_ptr for `bind` to reach them.
//
// Thread: the view's (main) thread.
template<typename ItemIdentifier>
class DiffableDataSource : public std::enable_shared_from_this<DiffableDataSource<ItemIdentifier>> {
public:
    virtual ~DiffableDataSource() = default;

    // Shows `snapshot`, animating the differences when asked, and calls
    // `completion` once it is shown (at once or later).
    virtual void apply(CollectionSnapshot<ItemIdentifier> snapshot, bool animatingDifferences,
        std::function<void()> completion)
        = 0;

    // Shows `snapshot` for a change that told the binding to forget what it
    // knew and read the whole collection again. Nothing about the old list
    // can be trusted then, so a source that can re-read everything should do
    // so rather than diff; by default the snapshot is applied like any other.
    virtual void applyReloadingData(CollectionSnapshot<ItemIdentifier> snapshot, bool animatingDifferences,
        std::function<void()> completion)
    {
        apply(std::move(snapshot), animatingDifferences, std::move(completion));
    }

    // A new, active binding that applies a snapshot of `collection` for each
    // change it publishes; a `reload` goes through applyReloadingData. A collection that publishes on subscription (a
    // fetched-results collection sends `reload` at once) has its first
    // snapshot applied before this returns.
    template<typename Collection>
        requires std::derived_from<Collection, ObservableCollection<typename Collection::value_type>>
    std::shared_ptr<CollectionBinding> bind(std::shared_ptr<Collection> collection)
    {
        auto binding = std::make_shared<CollectionBinding>();
        std::weak_ptr<DiffableDataSource> weakSource = this->weak_from_this();
        std::weak_ptr<CollectionBinding> weakBinding = binding;
        Platform::Publisher<CollectionChange> changes = collection->changesetPublisher();
        // An update names a position before its change, so the identifiers
        // shown last are kept to find the updated items by.
        auto shown = std::make_shared<std::vector<ItemIdentifier>>();
        binding->m_cancellable
            = changes.sink([weakSource, weakBinding, collection, shown](const CollectionChange& change) {
                  std::vector<ItemIdentifier> before = std::exchange(*shown, identifiersOf(*collection));
                  std::shared_ptr<DiffableDataSource> source = weakSource.lock();
                  std::shared_ptr<CollectionBinding> strongBinding = weakBinding.lock();
                  if (!source || !strongBinding || !strongBinding->isActive())
                      return;
                  std::function<void()> completion = [strongBinding, change] {
                      if (strongBinding->onChangeApplied())
                          strongBinding->onChangeApplied()(change);
                  };
                  CollectionSnapshot<ItemIdentifier> snapshot = snapshotOf(*shown, before, change);
                  if (change.isReload())
                      source->applyReloadingData(
                          std::move(snapshot), strongBinding->isAnimated(), std::move(completion));
                  else
                      source->apply(std::move(snapshot), strongBinding->isAnimated(), std::move(completion));
              });
        return binding;
    }

private:
    template<typename Element>
    static std::vector<ItemIdentifier> identifiersOf(const ObservableCollection<Element>& collection)
    {
        std::vector<ItemIdentifier> items;
        for (Element element : collection)
            items.push_back(elementIdentifier(element));
        return items;
    }

    // The collection's current identifiers; deletions, insertions and moves
    // are left for the data source to derive. Updated items are found where
    // they stood before the change; a position that was not there names no
    // item to reload.
    static CollectionSnapshot<ItemIdentifier> snapshotOf(const std::vector<ItemIdentifier>& current,
        const std::vector<ItemIdentifier>& before, const CollectionChange& change)
    {
        CollectionSnapshot<ItemIdentifier> snapshot;
        snapshot.appendSection(QStringLiteral("0"));
        snapshot.appendItems(current);
        if (const CollectionChange::Changeset* changeset = change.changeset()) {
            std::vector<ItemIdentifier> reloaded;
            for (std::int64_t position : changeset->updates) {
                if (position >= 0 && static_cast<std::size_t>(position) < before.size())
                    reloaded.push_back(before[static_cast<std::size_t>(position)]);
            }
            snapshot.reloadItems(std::move(reloaded));
        }
        return snapshot;
    }
};

} // namespace TolvanCore
