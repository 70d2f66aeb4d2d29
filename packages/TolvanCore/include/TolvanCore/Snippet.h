#pragma once

#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/SyncableManagedObject.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>

#include <QColor>
#include <QString>
#include <QVariant>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace TolvanPlatform {
class Device;
}

namespace TolvanCore {

// A copy's checksum and its content archive (PasteboardItem::archiveList),
// computed once, off the main thread, before its item is made. The archive's
// bytes are shared with the stored value, not copied.
struct SnippetContent {
    QString checksum;
    QByteArray archive;
};

class Application;
class Device;
class Pinboard;
class SnippetData;
class SnippetList;

// One stored item of the history or of a pinboard. Content of no known kind
// is a plain Snippet; the five kinds derive from it.
//
// The class-level operations (checksum, make) are static and hidden by each
// kind: call them on the kind you mean (TextSnippet::make, ...). The factory
// inserts, never saves. Used only on its context's queue.
class Snippet : public SyncableManagedObject {
public:
    static constexpr const char* kEntityName = "Snippet";
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    // "timestamp" descending; the kinds inherit it.
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors();

    // -- stored values --
    std::optional<QString> title() const;
    void setTitle(const std::optional<QString>& title);
    std::optional<Platform::Timestamp> timestamp() const;
    void setTimestamp(const std::optional<Platform::Timestamp>& timestamp);
    std::optional<Platform::Timestamp> createdAt() const;
    qint64 displayOrderInPinboard() const;
    void setDisplayOrderInPinboard(qint64 position);
    QString checksum() const;
    void setChecksum(const QString& checksum);
    // What names the item's sync record: contentDigest(entity name, content
    // bytes), set by the factories and kept up to date by each save that
    // changes the content record. Empty for an item made otherwise until
    // its first save.
    QString contentDigest() const;

    // -- relations --
    TolvanCore::Device* device() const;
    void setDevice(TolvanCore::Device* device);
    Application* sourceApplication() const;
    void setSourceApplication(Application* application);
    std::vector<SnippetList*> lists() const;
    void addToList(SnippetList& list);
    void removeFromList(SnippetList& list);
    SnippetData* data() const;
    void setData(SnippetData* data);

    // -- behaviour --
    // The first list that is a pinboard, or none.
    Pinboard* pinboard() const;
    // The pinboard's colour, else the source application's, else none.
    std::optional<QColor> accentColor() const;
    // The content list; empty without a content record or when unreadable.
    std::vector<PasteboardItem> pasteboardItems() const;
    // One plain-text item per stored item that has text, plain or only with
    // its formatting (PasteboardItem::plainTextOrRichText), in order.
    virtual std::vector<PasteboardItem> plainTextPasteboardItems() const;
    // QString, QUrl or QImage values for sharing; empty for the base.
    virtual std::vector<QVariant> sharingItems() const;
    // The title when present and not empty, else the kind's localized name.
    QString displayTitle() const;
    virtual QString defaultTitle() const;
    // Whether this is one of the first-run items: a link to a first-run
    // address, or a text titled like a first-run text in the current language.
    bool isInitialContent() const;

    // What an item needs to be stored from outside data (a context that
    // validates objects): its checksum and its content record, and a new one
    // content in it; without them it can neither be shown, pasted nor named
    // for sync, and a downloaded record may lack them.
    Platform::Status validateForInsert() const override;
    Platform::Status validateForUpdate() const override;

    // -- class level --
    // SHA-256 (64 hex digits) of the entity name, a zero byte and the content
    // record's bytes: the same copy of one kind is one name on every machine,
    // and unlike the checksum two different copies never share one in
    // practice.
    static QString contentDigest(const QString& entityName, const QByteArray& content);
    // The base digest: the fixed-seed hash text of the content archive.
    // Absent only when the list is past the archive's limits.
    static std::optional<QString> checksum(const std::vector<PasteboardItem>& items);
    // A new plain item, or absent when no checksum can be made or the store
    // cannot say which device this is (nothing is inserted then).
    static Snippet* make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context);

    // -- sync --
    static const std::set<std::string>& snippetSyncedPropertyKeys();
    const std::set<std::string>& syncedPropertyKeys() const override;
    const char* cloudKitRecordNameKey() const override { return "checksum"; }
    std::optional<CloudValue> cloudKitValue(std::string_view key, const QString& zoneName) const override;
    void setCloudKitValue(const std::optional<CloudValue>& value, std::string_view key) override;

    // Kind T's checksum and the content archive of the items; absent when
    // T has no checksum for them or the archive's limits refuse them.
    template<typename T>
    static std::optional<SnippetContent> contentFor(const std::vector<PasteboardItem>& items)
    {
        std::optional<QString> digest = T::checksum(items);
        if (!digest)
            return std::nullopt;
        auto archive = PasteboardItem::archiveList(items);
        if (!archive)
            return std::nullopt;
        return SnippetContent { *digest, std::move(*archive) };
    }

protected:
    void awakeFromInsert() override;
    void willSave() override;

    // The shared factory steps for the kind T: T's checksum, insert T's
    // entity, the current device, the content record.
    template<typename T>
    static T* makeBase(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
    {
        std::optional<SnippetContent> content = contentFor<T>(items);
        return content ? dynamic_cast<T*>(insertItem(T::kEntityName, *content, context)) : nullptr;
    }
    // The same from a checksum and archive made before.
    template<typename T>
    static T* makeBase(const SnippetContent& content, Platform::ManagedObjectContext& context)
    {
        return dynamic_cast<T*>(insertItem(T::kEntityName, content, context));
    }

private:
    static Snippet* insertItem(const char* entityName, const SnippetContent& content, Platform::ManagedObjectContext& context);
};

} // namespace TolvanCore
