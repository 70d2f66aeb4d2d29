/*
 * Holds what the stored item types share: creation, links to device, application, lists and
 * content record, checks before saving, and conversion to and from cloud values. The pasteboard
 * bytes live in a separate SnippetData object, and the item keeps a checksum and, where the
 * store's model has the attribute, a digest of those bytes. insertItem() sets both; setData()
 * clears the digest when the record is replaced, and willSave() computes it again. Cloud values
 * for content, application and lists are handled here, and the other keys go to the base class.
 */
#include <TolvanLocalization/Localized.h>
#include <TolvanCore/Snippet.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/Device.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/SnippetList.h>

#include "Model/ModelSupport.h"

#include <TolvanLocalization/LocalizedString.h>

#include <Platform/EntityDescription.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/Predicate.h>

#include <QCryptographicHash>

#include <algorithm>
#include <chrono>

namespace TolvanCore {

namespace {

// A failed fetch, no match and an object of another type all give null, so callers treat them
// alike. No order is requested, so if several objects match, which one comes back is not defined.
template<typename T>
T* firstMatch(Platform::ManagedObjectContext& context, const char* entityName, const char* key, const QString& value)
{
    Platform::FetchRequest request(entityName);
    request.predicate = Platform::Key(key) == value;
    request.fetchLimit = 1;
    auto found = context.fetch(request);
    if (!found || found->empty())
        return nullptr;
    return dynamic_cast<T*>(found->front());
}

} // namespace

std::vector<Platform::SortDescriptor> Snippet::defaultSortDescriptors()
{
    // Newest first.
    return { Platform::SortDescriptor { "timestamp", Platform::SortOrder::Descending } };
}

std::optional<QString> Snippet::title() const { return stringValue("title"); }
void Snippet::setTitle(const std::optional<QString>& title) { setValue("title", title ? Platform::Value(*title) : Platform::Value()); }
std::optional<Platform::Timestamp> Snippet::timestamp() const { return dateValue("timestamp"); }
void Snippet::setTimestamp(const std::optional<Platform::Timestamp>& timestamp)
{
    setValue("timestamp", timestamp ? Platform::Value(*timestamp) : Platform::Value());
}
std::optional<Platform::Timestamp> Snippet::createdAt() const { return dateValue("createdAt"); }
qint64 Snippet::displayOrderInPinboard() const { return integerValue("displayOrderInPinboard").value_or(0); }
void Snippet::setDisplayOrderInPinboard(qint64 position) { setValue("displayOrderInPinboard", position); }
// An absent checksum reads as empty text, which is what validateForUpdate refuses.
QString Snippet::checksum() const { return stringValue("checksum").value_or(QString()); }
void Snippet::setChecksum(const QString& checksum) { setValue("checksum", checksum); }
QString Snippet::contentDigest() const
{
    // The attribute is looked up first because a store that is still being migrated may not have
    // it; the digest then reads as empty.
    return entity().attribute("contentDigest") ? stringValue("contentDigest").value_or(QString()) : QString();
}

// SHA-256 over the entity name, a zero byte and the content, as 64 hex digits. The zero byte marks
// where the name ends: without it, name "ab" with content "c" and name "a" with content "bc" would
// hash the same bytes.
QString Snippet::contentDigest(const QString& entityName, const QByteArray& content)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(entityName.toUtf8());
    // The length is given because a view made from the literal alone would stop at the zero and be
    // empty.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(content);
    return QString::fromLatin1(hash.result().toHex());
}

TolvanCore::Device* Snippet::device() const { return dynamic_cast<TolvanCore::Device*>(object("device")); }
void Snippet::setDevice(TolvanCore::Device* device) { setObject("device", device); }
Application* Snippet::sourceApplication() const { return dynamic_cast<Application*>(object("sourceApplication")); }
void Snippet::setSourceApplication(Application* application) { setObject("sourceApplication", application); }

std::vector<SnippetList*> Snippet::lists() const
{
    std::vector<SnippetList*> result;
    for (ManagedObject* list : objects("lists")) {
        if (auto* typed = dynamic_cast<SnippetList*>(list))
            result.push_back(typed);
    }
    return result;
}

void Snippet::addToList(SnippetList& list) { addObject("lists", list); }
void Snippet::removeFromList(SnippetList& list) { removeObject("lists", list); }
SnippetData* Snippet::data() const { return dynamic_cast<SnippetData*>(object("data")); }
void Snippet::setData(SnippetData* data)
{
    setObject("data", data);
    // Another content record: the digest named the old one, and the next
    // save names the new.
    if (entity().attribute("contentDigest") && !contentDigest().isEmpty())
        setValue("contentDigest", Platform::Value());
}

// Looks through all the lists for one that is a Pinboard; an item that is on none gives null.
Pinboard* Snippet::pinboard() const
{
    for (SnippetList* list : lists()) {
        if (auto* pinboard = dynamic_cast<Pinboard*>(list))
            return pinboard;
    }
    return nullptr;
}

// The pinboard's colour comes before that of the source application, so pinning an item can change
// its accent.
std::optional<QColor> Snippet::accentColor() const
{
    if (Pinboard* board = pinboard())
        return board->color();
    if (Application* application = sourceApplication())
        return application->color();
    return std::nullopt;
}

// An item without a content record gives an empty list, not an error.
std::vector<PasteboardItem> Snippet::pasteboardItems() const
{
    SnippetData* content = data();
    return content ? content->pasteboardItems() : std::vector<PasteboardItem> {};
}

// Items without any text are dropped, so the result can be shorter than pasteboardItems(): two
// texts and a picture give two items.
std::vector<PasteboardItem> Snippet::plainTextPasteboardItems() const
{
    std::vector<PasteboardItem> result;
    for (const PasteboardItem& item : pasteboardItems()) {
        if (auto text = item.plainTextOrRichText())
            result.push_back(PasteboardItem::textItem(*text));
    }
    return result;
}

std::vector<QVariant> Snippet::sharingItems() const { return {}; }

QString Snippet::displayTitle() const
{
    // A title stored as empty text counts as none.
    if (auto stored = title(); stored && !stored->isEmpty())
        return *stored;
    return defaultTitle();
}

QString Snippet::defaultTitle() const
{
    return Localized::General::unknown();
}

// Covers the whole list of items in its archived form, whereas LinkSnippet uses just the text of
// the first one. There is no checksum when archiving fails.
std::optional<QString> Snippet::checksum(const std::vector<PasteboardItem>& items)
{
    auto archive = PasteboardItem::archiveList(items);
    if (!archive)
        return std::nullopt;
    return Model::hashText(*archive);
}

Snippet* Snippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
{
    return makeBase<Snippet>(items, context);
}

// Creates the item and its content record in the context but does not save them. The checksum and
// archive must already be in content and are stored as given; the checksum is not compared with
// the archive.
Snippet* Snippet::insertItem(const char* entityName, const SnippetContent& content, Platform::ManagedObjectContext& context)
{
    // Looked up before anything is inserted, so a failure leaves the
    // context as it was.
    auto device = TolvanCore::Device::current(context);
    if (!device) {
        Model::logError("Snippet", "Unable to find the current device: " + device.error().message);
        return nullptr;
    }
    auto* item = dynamic_cast<Snippet*>(context.insertNewObject(entityName));
    if (!item)
        return nullptr;
    item->setChecksum(content.checksum);
    item->setDevice(*device);
    SnippetData* data = SnippetData::create(context);
    data->setRawPasteboardItems(content.archive);
    // setData clears a digest it finds, so it has to run before the digest is set below.
    item->setData(data);
    // Named at once, once its content record is set, so that the first save
    // has nothing left to fill in: the digest reads the whole content (a
    // 100 MB text takes most of a second).
    if (item->entity().attribute("contentDigest"))
        item->setPrimitiveValue("contentDigest", contentDigest(QString::fromLatin1(entityName), content.archive));
    return item;
}

void Snippet::awakeFromInsert()
{
    SyncableManagedObject::awakeFromInsert();
    setPrimitiveValue("createdAt", Platform::toTimestamp(std::chrono::system_clock::now()));
}

// The least that a stored item must have: a checksum and a content record. The content itself is
// not read here, which spares loading it for a small change such as a new title.
Platform::Status Snippet::validateForUpdate() const
{
    if (checksum().isEmpty())
        return Platform::objectStoreError(Platform::ObjectStoreErrorCode::Validation, entity().name() + " has no checksum");
    if (!data())
        return Platform::objectStoreError(Platform::ObjectStoreErrorCode::Validation, entity().name() + " has no content record");
    return {};
}

Platform::Status Snippet::validateForInsert() const
{
    // Returns early when there is no content record, so data() can be used below without a null
    // check.
    TOLVAN_TRY(validateForUpdate());
    // Read only for new items, whose content is in memory anyway.
    if (data()->rawPasteboardItems().value_or(QByteArray()).isEmpty())
        return Platform::objectStoreError(Platform::ObjectStoreErrorCode::Validation, entity().name() + " has no content");
    return {};
}

// Makes sure the digest matches the content record that is about to be saved. It is kept for a new
// item that has one, and for a stored item whose record did not change; it is computed when it is
// missing, or when a stored item's "data" is among the changed keys.
void Snippet::willSave()
{
    SyncableManagedObject::willSave();
    // A store of an older version being migrated has no digest yet: its step
    // to version 5 fills it.
    if (!entity().attribute("contentDigest"))
        return;
    // A digest is dropped whenever the content record is replaced, so one
    // still there names the current record: a new item's was named when it
    // was made. A stored item's content record may also have been replaced
    // by a merge or an undo without passing setData.
    const std::vector<std::string> changed = changedKeys();
    const bool contentChanged = std::find(changed.begin(), changed.end(), "data") != changed.end();
    if (!contentDigest().isEmpty() && (isInserted() || !contentChanged))
        return;
    SnippetData* content = data();
    // A missing record or missing bytes count as empty content, so the digest then covers the
    // entity name and the zero byte alone.
    const QString digest = contentDigest(QString::fromStdString(entity().name()),
        content ? content->rawPasteboardItems().value_or(QByteArray()) : QByteArray());
    // Writing the same digest again would set a value for nothing during the save.
    if (digest != contentDigest())
        setValue("contentDigest", digest);
}

// The keys common to the item types; LinkSnippet copies the set and adds its own. The device and
// contentDigest are not among them. A key whose value is an object or a list also needs a branch
// in both cloud functions below, as "data", "sourceApplication" and "lists" have.
const std::set<std::string>& Snippet::snippetSyncedPropertyKeys()
{
    static const std::set<std::string> keys { "checksum", "title", "timestamp", "displayOrderInPinboard",
        "sourceApplication", "lists", "createdAt", "data" };
    return keys;
}

const std::set<std::string>& Snippet::syncedPropertyKeys() const { return snippetSyncedPropertyKeys(); }

// Content goes out as an asset, and related objects as references by record name within the given
// zone. An empty result means there is nothing to send for that key.
std::optional<CloudValue> Snippet::cloudKitValue(std::string_view key, const QString& zoneName) const
{
    if (key == "data") {
        SnippetData* content = data();
        std::optional<QByteArray> bytes = content ? content->rawPasteboardItems() : std::nullopt;
        if (!bytes)
            return std::nullopt;
        if (auto asset = CloudAsset::create(*bytes))
            return CloudValue(std::move(*asset));
        return std::nullopt;
    }
    if (key == "sourceApplication") {
        Application* application = sourceApplication();
        // Without a record name there is nothing a reference could point to.
        if (!application || application->cloudKitRecordName().isEmpty())
            return std::nullopt;
        return CloudValue(CloudReference { application->cloudKitRecordName(), zoneName });
    }
    if (key == "lists") {
        std::vector<CloudReference> references;
        for (SnippetList* list : lists()) {
            if (QString name = list->cloudKitRecordName(); !name.isEmpty())
                references.push_back(CloudReference { name, zoneName });
        }
        // An item that is in no list gives an empty list of references, which is not the same as
        // no value.
        return CloudValue(std::move(references));
    }
    return SyncableManagedObject::cloudKitValue(key, zoneName);
}

// The reverse of cloudKitValue. For the three keys handled here, a missing value or one of another
// type leaves the item as it is, and so does an object without a context, since lookups and new
// records need one.
void Snippet::setCloudKitValue(const std::optional<CloudValue>& value, std::string_view key)
{
    Platform::ManagedObjectContext* context = managedObjectContext();
    if (key == "data") {
        const auto* asset = value ? std::get_if<CloudAsset>(&*value) : nullptr;
        if (!asset || !context)
            return;
        std::optional<QByteArray> bytes = asset->decompressedData();
        if (!bytes)
            return;
        SnippetData* current = data();
        const QByteArray currentBytes = current ? current->rawPasteboardItems().value_or(QByteArray()) : QByteArray();
        // Equal content is left alone; otherwise receiving the same record again would replace the
        // content object and drop the digest.
        if (*bytes == currentBytes)
            return;
        if (current)
            context->deleteObject(*current);
        // The new record is attached before it has its bytes. That works because setData just
        // clears the digest, and willSave reads the content later, when the bytes are in place.
        SnippetData* replacement = SnippetData::create(*context);
        setData(replacement);
        replacement->setRawPasteboardItems(*bytes);
        return;
    }
    if (key == "sourceApplication") {
        const auto* reference = value ? std::get_if<CloudReference>(&*value) : nullptr;
        if (!reference || !context)
            return;
        // The record name of an application is matched against its bundle identifier, and that of
        // a list further down against its identifier. Changing what cloudKitRecordName() returns
        // for either would break these lookups.
        auto* application = firstMatch<Application>(*context, Application::kEntityName, "bundleIdentifier", reference->recordName);
        // An application that is not in this store yet leaves the current one in place, and
        // setting the same one again is skipped.
        if (!application || application == sourceApplication())
            return;
        setSourceApplication(application);
        return;
    }
    if (key == "lists") {
        const auto* references = value ? std::get_if<std::vector<CloudReference>>(&*value) : nullptr;
        if (!references || !context)
            return;
        for (const CloudReference& reference : *references) {
            // A reference to a list that is not in this store is passed over, and the remaining
            // ones are still added.
            if (auto* list = firstMatch<SnippetList>(*context, SnippetList::kEntityName, "identifier", reference.recordName))
                addToList(*list);
        }
        return;
    }
    SyncableManagedObject::setCloudKitValue(value, key);
}

} // namespace TolvanCore
