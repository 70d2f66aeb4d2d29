#include <TolvanCore/SnippetList.h>

#include <TolvanCore/Snippet.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/Predicate.h>

namespace TolvanCore {

std::vector<Platform::SortDescriptor> SnippetList::defaultSortDescriptors()
{
    return { Platform::SortDescriptor { "displayOrder", Platform::SortOrder::Ascending } };
}

QString SnippetList::identifier() const { return stringValue("identifier").value_or(QString()); }
void SnippetList::setIdentifier(const QString& identifier) { setValue("identifier", identifier); }
QString SnippetList::name() const { return stringValue("name").value_or(QString()); }
void SnippetList::setName(const QString& name) { setValue("name", name); }
qint64 SnippetList::displayOrder() const { return integerValue("displayOrder").value_or(0); }
void SnippetList::setDisplayOrder(qint64 position) { setValue("displayOrder", position); }

std::vector<Snippet*> SnippetList::snippets() const
{
    std::vector<Snippet*> result;
    for (ManagedObject* item : objects("snippets")) {
        if (auto* snippet = dynamic_cast<Snippet*>(item))
            result.push_back(snippet);
    }
    return result;
}

bool SnippetList::isEmpty() const { return !hasObjects("snippets"); }
// Counted by the store in the join table's index, unsaved changes included:
// reading the relation would make an object for every item of a long history.
std::size_t SnippetList::itemCount() const
{
    Platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return 0;
    auto counted = context->count(snippetsFetchRequest());
    return counted ? *counted : 0;
}

Platform::FetchRequest SnippetList::snippetsFetchRequest() const
{
    Platform::FetchRequest request(Snippet::kEntityName);
    request.sortDescriptors = Snippet::defaultSortDescriptors();
    request.fetchBatchSize = 20;
    request.predicate = Platform::Predicate::any("lists", Platform::ComparisonOperator::Equal, objectID());
    return request;
}

const std::set<std::string>& SnippetList::listSyncedPropertyKeys()
{
    static const std::set<std::string> keys { "identifier", "name", "displayOrder" };
    return keys;
}

const std::set<std::string>& SnippetList::syncedPropertyKeys() const { return listSyncedPropertyKeys(); }

qint64 SnippetList::nextDisplayOrder() const
{
    Platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return 0;
    Platform::FetchRequest request(kEntityName);
    request.predicate = Platform::Predicate::self(Platform::ComparisonOperator::NotEqual, objectID());
    request.sortDescriptors = { Platform::SortDescriptor { "displayOrder", Platform::SortOrder::Descending } };
    request.fetchLimit = 1;
    auto others = context->fetch(request);
    if (!others || others->empty())
        return 0;
    auto* last = dynamic_cast<SnippetList*>(others->front());
    return last ? last->displayOrder() + 1 : 0;
}

void SnippetList::awakeFromInsert()
{
    SyncableManagedObject::awakeFromInsert();
    setPrimitiveValue("displayOrder", nextDisplayOrder());
}

void SnippetList::willSave()
{
    SyncableManagedObject::willSave();
    Platform::ManagedObjectContext* context = managedObjectContext();
    if (!context || isDeleted())
        return;
    Platform::FetchRequest request(kEntityName);
    request.predicate = Platform::Key("displayOrder") == displayOrder();
    // Counted from the matching ids: the store's count has missed unsaved
    // inserts that hold a position already saved by another list.
    auto matching = context->fetchObjectIDs(request);
    if (matching && matching->size() >= 2)
        setDisplayOrder(nextDisplayOrder());
}

} // namespace TolvanCore
