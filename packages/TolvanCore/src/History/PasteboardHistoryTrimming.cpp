#include <TolvanCore/PasteboardHistoryTrimming.h>

#include <TolvanCore/Fetchable.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Snippet.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanLogging/InjectedLogger.h>

#include "Store/UndoRegistrationPause.h"

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/Predicate.h>

#include <chrono>
#include <set>

namespace TolvanCore {

namespace {

constexpr qint64 kSecondsPerDay = 24 * 60 * 60;

// The record names, among `items`, of those a download left waiting for a
// pinboard that has not arrived yet; nothing when the store cannot say.
Platform::Result<std::set<QString>> itemsWaitingForPinboards(
    Platform::ManagedObjectContext& context, const std::vector<Snippet*>& items)
{
    std::vector<Platform::Value> names;
    for (const Snippet* item : items)
        if (const QString name = item->contentDigest(); !name.isEmpty())
            names.emplace_back(name);
    if (names.empty())
        return std::set<QString> {};
    Platform::FetchRequest request("PendingReference");
    request.predicate = Platform::Predicate::allOf({
        Platform::Predicate::compare("key", Platform::ComparisonOperator::Equal, Platform::Value(QStringLiteral("lists"))),
        Platform::Predicate::in("itemRecordName", std::move(names)),
    });
    auto rows = context.fetch(request);
    TOLVAN_TRY(rows);
    std::set<QString> waiting;
    for (const Platform::ManagedObject* row : *rows)
        waiting.insert(row->stringValue("itemRecordName").value_or(QString()));
    return waiting;
}

// Automatic, not the user's edit: kept out of the undo history.
void writeCapacity(PasteboardHistory& history, qint64 days)
{
    UndoRegistrationPause pause(history.managedObjectContext());
    history.setCapacity(days);
}

} // namespace

Platform::Result<PasteboardHistory*> fetchOrCreatePasteboardHistory(Platform::ManagedObjectContext& context)
{
    std::map<std::string, Platform::Value> identifier { { "identifier", QString::fromLatin1(PasteboardHistory::kIdentifier) } };
    auto found = Fetchable<PasteboardHistory>::fetchFirstResult(context, PredicateValue(std::move(identifier)));
    TOLVAN_TRY(found);
    if (*found)
        return *found;

    PasteboardHistory* history = nullptr;
    context.performAndWait([&] {
        history = context.insertNewObject<PasteboardHistory>(PasteboardHistory::kEntityName);
        history->setIdentifier(QString::fromLatin1(PasteboardHistory::kIdentifier));
        history->setName(Localized::General::clipboard());
        writeCapacity(*history, PasteboardHistory::kDefaultCapacity);
    });
    // A failed save detached the new history: hand out the error, not the object.
    TOLVAN_TRY(saveIfNeeded(context));
    return history;
}

void setPasteboardHistoryCapacity(PasteboardHistory& history, qint64 days)
{
    writeCapacity(history, days);
    removeExtraItems(history);
    // The trim saves only when it took items out: the capacity itself is
    // saved now, not with whatever saves next, which may never come before
    // the program quits.
    Platform::ManagedObjectContext* context = history.managedObjectContext();
    if (!context)
        return;
    if (const Platform::Status saved = saveIfNeeded(*context); !saved)
        TolvanLogging::InjectedLogger { "PasteboardHistoryTrimming" }->error(
            "The history's capacity was not saved: " + saved.error().description());
}

Platform::Result<std::vector<Snippet*>> itemsExceedingCapacity(const PasteboardHistory& history, qint64 days)
{
    Platform::ManagedObjectContext* context = history.managedObjectContext();
    if (days < 1 || !context || history.isEmpty())
        return std::vector<Snippet*> {};
    const auto now = Platform::toTimestamp(std::chrono::system_clock::now());
    const Platform::Timestamp cutOff = now - std::chrono::seconds(days * kSecondsPerDay);
    Platform::Predicate older = Platform::Predicate::allOf({
        Platform::Predicate::any("lists", Platform::ComparisonOperator::Equal, history.objectID()),
        Platform::Predicate::compare("timestamp", Platform::ComparisonOperator::Less, cutOff),
    });
    return Fetchable<Snippet>::fetchResult(*context, { .predicate = PredicateValue(std::move(older)) });
}

void removeExtraItems(PasteboardHistory& history)
{
    Platform::ManagedObjectContext* context = history.managedObjectContext();
    if (!context)
        return;
    // A store that cannot say which items are old keeps them all.
    auto extra = itemsExceedingCapacity(history, history.capacity());
    if (!extra || extra->empty())
        return;
    // An item that waits for its pinboard's record stays until it has come:
    // deleted now, it would be deleted on every machine and the pin lost.
    auto waiting = itemsWaitingForPinboards(*context, *extra);
    if (!waiting)
        return;
    std::erase_if(*extra, [&](const Snippet* item) { return waiting->contains(item->contentDigest()); });

    UndoRegistrationPause pause(context);
    for (Snippet* item : *extra)
        item->removeFromList(history);
    for (Snippet* item : *extra) {
        if (!item->lists().empty())
            continue;
        if (Platform::ManagedObjectContext* own = item->managedObjectContext())
            own->deleteObject(*item);
    }
    // Saved even when every item lives on in a pinboard: leaving the history is a change too.
    // A failed save keeps every item; the next trim tries again.
    if (const Platform::Status saved = saveIfNeeded(*context); !saved)
        TolvanLogging::InjectedLogger { "PasteboardHistoryTrimming" }->error(
            "Trimming the history was not saved: " + saved.error().description());
}

} // namespace TolvanCore
