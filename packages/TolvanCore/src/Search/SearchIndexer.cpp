#include "SearchIndexer.h"

#include "Searchable.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetData.h>

#include <Platform/DispatchQueue.h>
#include <Platform/EntityDescription.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>
#include <Platform/PersistentStore.h>
#include <Platform/RelationshipDescription.h>
#include <Platform/SearchIndex.h>

#include <sys/resource.h>
#include <unistd.h>

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace TolvanCore {

namespace {

// The nice value of the indexing thread: the lowest priority there is.
constexpr int kIndexingNiceValue = 19;

const QString kStoreIdentifierKey = QStringLiteral("storeIdentifier");
const QString kHistoryTokenKey = QStringLiteral("historyToken");
// What the index holds of each item (Searchable). Raised whenever that
// changes, so that an index written before is rebuilt rather than kept.
const QString kAttributesVersionKey = QStringLiteral("attributesVersion");
const QString kAttributesVersion = QStringLiteral("2");

std::vector<std::pair<QString, QString>> tokenMetadata(const Platform::PersistentStore& store, Platform::HistoryToken token)
{
    return { { kStoreIdentifierKey, store.identifier() }, { kHistoryTokenKey, QString::number(token.value) },
        { kAttributesVersionKey, kAttributesVersion } };
}

// Loads the unloaded targets of `objects`' `relationship` (all of
// `entityName`) with one fetch, so that reading them later costs no query
// per object.
Platform::Status prefetchToOne(Platform::ManagedObjectContext& context, const std::vector<Platform::ManagedObject*>& objects,
    std::string_view relationship, const char* entityName)
{
    std::vector<Platform::Value> faults;
    std::unordered_set<const Platform::ManagedObject*> seen;
    for (const Platform::ManagedObject* object : objects) {
        // A model of other items (a test's, an older one) may lack it.
        const Platform::RelationshipDescription* description = object->entity().relationship(relationship);
        if (!description || description->isToMany)
            continue;
        const Platform::ManagedObject* target = object->object(relationship);
        if (target && target->isFault() && seen.insert(target).second)
            faults.emplace_back(target->objectID());
    }
    if (faults.empty() || !context.model().entity(entityName))
        return {};
    Platform::FetchRequest request(entityName);
    request.predicate = Platform::Predicate::in(Platform::kSelfKey, std::move(faults));
    auto fetched = context.fetch(request);
    TOLVAN_TRY(fetched);
    return {};
}

// About what an item's texts take in memory.
std::size_t heldBytes(const Platform::SearchableItem& item)
{
    const Platform::SearchableAttributes& attributes = item.attributes;
    std::size_t characters = static_cast<std::size_t>(item.uniqueIdentifier.size() + attributes.contentType.size());
    for (const std::optional<QString>* text : { &attributes.title, &attributes.displayName, &attributes.contentDescription,
             &attributes.creator, &attributes.kind, &attributes.url }) {
        if (*text)
            characters += static_cast<std::size_t>((*text)->size());
    }
    return characters * sizeof(QChar);
}

} // namespace

Platform::Result<std::shared_ptr<SearchIndexer>> SearchIndexer::make(Platform::PersistentContainer& container,
    std::shared_ptr<Platform::SearchIndex> index)
{
    auto context = container.newBackgroundContext("search-indexer");
    TOLVAN_TRY(context);
    // Every save of another context arrives here as a merge: the signal to
    // read the history. The context holds no objects between catch-ups.
    (*context)->setAutomaticallyMergesChanges(true);
    // Indexing is background work: its thread yields to capture and to the
    // interface. The lowest nice value rather than SCHED_IDLE, which could
    // starve it for as long as another process keeps every core busy.
    (*context)->perform([] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kIndexingNiceValue); });
    return std::shared_ptr<SearchIndexer>(new SearchIndexer(std::move(*context), std::move(index)));
}

SearchIndexer::SearchIndexer(std::unique_ptr<Platform::ManagedObjectContext> context,
    std::shared_ptr<Platform::SearchIndex> index)
    : m_context(std::move(context))
    , m_index(std::move(index))
{
}

SearchIndexer::~SearchIndexer()
{
    stop();
    // The context's queue runs what is still posted, which sees the stop.
    m_context.reset();
}

void SearchIndexer::stop()
{
    m_isStopping.store(true);
    m_context->performAndWait([this] { m_mergeObservation.cancel(); });
}

Platform::PersistentStore& SearchIndexer::coordinator() const
{
    return m_context->store();
}

void SearchIndexer::perform(std::function<void()> work)
{
    m_context->perform([this, work = std::move(work)] {
        if (!m_isStopping.load())
            work();
    });
}

void SearchIndexer::waitUntilIdle()
{
    bool isPending = true;
    while (isPending)
        m_context->performAndWait([&] { isPending = m_isCatchUpScheduled; });
}

Platform::Status SearchIndexer::startIndexing()
{
    if (!m_isFollowing) {
        TOLVAN_TRY(m_context->registerHistoryReader(kHistoryReaderName));
        m_isFollowing = true;
        m_mergeObservation = m_context->observeDidMerge([this](const Platform::DidMergeNotice&) { scheduleCatchUp(); });
    }
    return catchUp();
}

Platform::Status SearchIndexer::reindexAll()
{
    TOLVAN_TRY(rebuild());
    return catchUp();
}

Platform::Result<Platform::HistoryToken> SearchIndexer::currentHistoryToken()
{
    return m_context->currentHistoryToken();
}

Platform::Status SearchIndexer::adoptHistoryToken(Platform::HistoryToken before)
{
    auto kept = keptToken();
    TOLVAN_TRY(kept);
    if (*kept)
        return {};
    return m_index->apply({ .items = {}, .deletedIdentifiers = {}, .metadata = tokenMetadata(coordinator(), before) });
}

Platform::Status SearchIndexer::walkStore(std::size_t pageSize,
    const std::function<void(const std::vector<Platform::ManagedObject*>&)>& page)
{
    std::vector<Platform::ObjectID> ids;
    Platform::FetchRequest request = Fetchable<Snippet>::fetchRequest();
    if (m_context->model().entity(Snippet::kEntityName)) {
        auto fetched = m_context->fetchObjectIDs(request);
        TOLVAN_TRY(fetched);
        ids = std::move(*fetched);
    }
    for (std::size_t offset = 0;; offset += pageSize) {
        if (offset >= ids.size()) {
            page({});
            return {};
        }
        std::vector<Platform::Value> members;
        for (std::size_t index = offset; index < std::min(ids.size(), offset + pageSize); ++index)
            members.emplace_back(ids[index]);
        Platform::FetchRequest pageRequest = request;
        pageRequest.predicate = Platform::Predicate::in(Platform::kSelfKey, std::move(members));
        auto objects = m_context->fetch(pageRequest);
        TOLVAN_TRY(objects);
        // The searchable text reads each item's content and source
        // application: one fetch each per page instead of a fault per item.
        TOLVAN_TRY(prefetchToOne(*m_context, *objects, "data", SnippetData::kEntityName));
        TOLVAN_TRY(prefetchToOne(*m_context, *objects, "sourceApplication", Application::kEntityName));
        page(*objects);
        m_context->reset();
    }
}

Platform::Status SearchIndexer::walkSearchableItems(std::size_t pageSize,
    const std::function<void(std::vector<Platform::SearchableItem>)>& page)
{
    if (!m_context->model().entity(Snippet::kEntityName)) {
        page({});
        return {};
    }
    // A model of other items (a test's, an older one) may lack some of what
    // the item reads: those read as null, as the objects' values do.
    const std::vector<std::string>& all = searchableKeyPaths();
    std::vector<std::string> readable;
    std::vector<std::size_t> positions;
    for (std::size_t position = 0; position < all.size(); ++position) {
        auto probe = m_context->readStoredValues(Snippet::kEntityName, { all[position] }, 0, 0);
        if (!probe && Platform::hasCode(probe.error(), Platform::ObjectStoreErrorCode::UnknownKey))
            continue;
        TOLVAN_TRY(probe);
        readable.push_back(all[position]);
        positions.push_back(position);
    }
    std::int64_t afterKey = 0;
    for (;;) {
        auto rows = m_context->readStoredValues(Snippet::kEntityName, readable, afterKey, pageSize);
        TOLVAN_TRY(rows);
        if (rows->empty())
            break;
        afterKey = rows->back().id.key();
        std::vector<Platform::SearchableItem> items;
        items.reserve(rows->size());
        for (Platform::ManagedObjectContext::StoredValues& row : *rows) {
            if (readable.size() != all.size()) {
                std::vector<Platform::Value> values(all.size());
                for (std::size_t index = 0; index < positions.size(); ++index)
                    values[positions[index]] = std::move(row.values[index]);
                row.values = std::move(values);
            }
            if (auto item = searchableItem(row))
                items.push_back(std::move(*item));
        }
        page(std::move(items));
    }
    page({});
    return {};
}

Platform::Result<std::optional<Platform::HistoryToken>> SearchIndexer::keptToken()
{
    auto store = m_index->metadata(kStoreIdentifierKey);
    TOLVAN_TRY(store);
    if (*store != coordinator().identifier())
        return std::optional<Platform::HistoryToken>();
    auto version = m_index->metadata(kAttributesVersionKey);
    TOLVAN_TRY(version);
    if (*version != kAttributesVersion)
        return std::optional<Platform::HistoryToken>();
    auto token = m_index->metadata(kHistoryTokenKey);
    TOLVAN_TRY(token);
    bool isNumber = false;
    const qint64 value = *token ? (*token)->toLongLong(&isNumber) : 0;
    if (!isNumber || value < 0)
        return std::optional<Platform::HistoryToken>();
    return std::optional<Platform::HistoryToken>(Platform::HistoryToken { value });
}

Platform::Status SearchIndexer::rebuild()
{
    auto before = m_context->currentHistoryToken();
    TOLVAN_TRY(before);
    // One index transaction: searches read the index as it was until the
    // rebuild commits, never a half-filled one, and FTS5 writes its pending
    // terms out in few large segments. The store is only read.
    auto rebuild = m_index->startRebuild();
    TOLVAN_TRY(rebuild);
    // Reading the store and writing the index take about as long as each
    // other, so they overlap: a queue of the rebuild's own writes one batch
    // while the walk makes the next, and a batch waits for the one before,
    // so at most two are held. The error is the writer's until a wait for
    // the writer hands it over.
    std::optional<Platform::Error> writeError;
    std::vector<Platform::SearchableItem> pending;
    std::size_t pendingBytes = 0;
    auto writer = Platform::makeSerialQueue(Platform::queueLabel("search-index-writer"), Platform::QueuePriority::Background);
    const auto flush = [&] {
        writer->sync([] {});
        pendingBytes = 0;
        if (pending.empty() || writeError)
            return;
        writer->async([&rebuild, &writeError, batch = std::exchange(pending, {})] {
            if (auto status = (*rebuild)->add(batch); !status)
                writeError = status.error();
        });
    };
    auto walked = walkSearchableItems(kBuildPageSize, [&](std::vector<Platform::SearchableItem> items) {
        const bool isLast = items.empty();
        for (Platform::SearchableItem& item : items) {
            pendingBytes += heldBytes(item);
            pending.push_back(std::move(item));
        }
        if (isLast || pending.size() >= kBuildBatchSize || pendingBytes >= kBuildBatchBytes)
            flush();
    });
    writer->sync([] {});
    if (!walked)
        return walked;
    if (writeError)
        return *writeError;
    // Saves made during the walk come after `before` in the history.
    return (*rebuild)->commit(tokenMetadata(coordinator(), *before));
}

Platform::Status SearchIndexer::catchUp()
{
    auto kept = keptToken();
    TOLVAN_TRY(kept);
    if (!*kept) {
        TOLVAN_TRY(rebuild());
        kept = keptToken();
        TOLVAN_TRY(kept);
    }
    Platform::HistoryToken after = kept->value_or(Platform::HistoryToken {});
    auto transactions = m_context->history(after);
    if (!transactions && Platform::hasCode(transactions.error(), Platform::ObjectStoreErrorCode::HistoryExpired)) {
        // Changes this index has not seen were trimmed away: only a walk of
        // the store brings it up to date.
        m_logger->info("Search index is behind the kept history; rebuilding");
        TOLVAN_TRY(rebuild());
        kept = keptToken();
        TOLVAN_TRY(kept);
        after = kept->value_or(Platform::HistoryToken {});
        transactions = m_context->history(after);
    }
    TOLVAN_TRY(transactions);
    if (transactions->empty())
        return finishReading(after);

    // The last change of each item decides; the item's current state is read
    // from the store, so the index ends up as the store is now.
    const Platform::EntityDescription* itemEntity = m_context->model().entity(Snippet::kEntityName);
    std::vector<Platform::ObjectID> order;
    std::unordered_map<Platform::ObjectID, bool> isDeleted;
    // Whether the index may now keep words of removed or replaced items.
    bool mayLeaveWords = false;
    for (const Platform::HistoryTransaction& transaction : *transactions) {
        for (const Platform::HistoryChange& change : transaction.changes) {
            if (!isItem(change.object, itemEntity))
                continue;
            mayLeaveWords = mayLeaveWords || change.kind != Platform::HistoryChangeKind::Insert;
            auto [entry, isNew] = isDeleted.try_emplace(change.object, false);
            if (isNew)
                order.push_back(change.object);
            entry->second = change.kind == Platform::HistoryChangeKind::Delete;
        }
    }

    Platform::SearchIndexUpdate update;
    for (const Platform::ObjectID& id : order) {
        if (isDeleted[id]) {
            update.deletedIdentifiers.push_back(searchableIdentifier(id));
            continue;
        }
        auto object = m_context->existingObject(id);
        if (!object && Platform::hasCode(object.error(), Platform::ObjectStoreErrorCode::NotFound)) {
            update.deletedIdentifiers.push_back(searchableIdentifier(id));
            continue;
        }
        TOLVAN_TRY(object);
        if (auto item = searchableItem(**object))
            update.items.push_back(std::move(*item));
        if (update.items.size() >= kBuildPageSize) {
            TOLVAN_TRY(m_index->apply(update));
            update = {};
            m_context->reset();
        }
    }
    const Platform::HistoryToken last = transactions->back().token;
    update.metadata = tokenMetadata(coordinator(), last);
    auto status = m_index->apply(update);
    m_context->reset();
    TOLVAN_TRY(status);
    TOLVAN_TRY(finishReading(last));
    if (!mayLeaveWords)
        return {};
    auto isRebuildNeeded = m_index->needsRebuild();
    TOLVAN_TRY(isRebuildNeeded);
    if (!*isRebuildNeeded)
        return {};
    m_logger->info("Search index keeps many removed items; rebuilding");
    TOLVAN_TRY(rebuild());
    // What was saved during the rebuild's walk.
    return catchUp();
}

Platform::Status SearchIndexer::finishReading(Platform::HistoryToken token)
{
    // The index holds the token first: the store's copy never runs ahead of
    // what the index has.
    TOLVAN_TRY(m_context->setHistoryReaderToken(kHistoryReaderName, token));
    // Trimming is housekeeping: a failure leaves rows for the next time.
    if (auto trimmed = m_context->trimHistory(); !trimmed)
        m_logger->error("Error trimming the history: " + trimmed.error().message);
    return {};
}

void SearchIndexer::scheduleCatchUp()
{
    if (m_isCatchUpScheduled)
        return;
    m_isCatchUpScheduled = true;
    perform([this] {
        m_isCatchUpScheduled = false;
        if (auto status = catchUp(); !status)
            m_logger->error("Error indexing items: " + status.error().message);
    });
}

bool SearchIndexer::isItem(const Platform::ObjectID& id, const Platform::EntityDescription* itemEntity)
{
    return itemEntity && id.isValid() && id.entity().isKindOf(*itemEntity);
}

} // namespace TolvanCore
