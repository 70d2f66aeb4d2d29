#pragma once

#include <TolvanCore/SyncableManagedObject.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>

#include <QString>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace TolvanCore {

class Snippet;

// A named list of items with a position among all lists: the history or a
// pinboard (only those two are ever inserted). Positions stay unique: a new
// list goes behind the others, and a list saved while another holds its
// position moves behind all others. Used only on its context's queue.
class SnippetList : public SyncableManagedObject {
public:
    static constexpr const char* kEntityName = "SnippetList";
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    // "displayOrder" ascending; both kinds inherit it.
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors();

    QString identifier() const;
    void setIdentifier(const QString& identifier);
    QString name() const;
    void setName(const QString& name);
    qint64 displayOrder() const;
    void setDisplayOrder(qint64 position);
    std::vector<Snippet*> snippets() const;

    bool isEmpty() const;
    std::size_t itemCount() const;
    // A fresh request for the list's items: every kind of Snippet in the
    // list, newest first, batch size 20.
    virtual Platform::FetchRequest snippetsFetchRequest() const;

    static const std::set<std::string>& listSyncedPropertyKeys();
    const std::set<std::string>& syncedPropertyKeys() const override;
    const char* cloudKitRecordNameKey() const override { return "identifier"; }

protected:
    void awakeFromInsert() override;
    void willSave() override;

private:
    // The highest position held by any other list plus one, 0 when there is
    // none or the store cannot say.
    qint64 nextDisplayOrder() const;
};

} // namespace TolvanCore
