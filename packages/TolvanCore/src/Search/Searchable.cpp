#include "Searchable.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/EntityDescription.h>

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace TolvanCore {

namespace {

using Platform::SearchableAttributes;

// The kind names are fixed English words, never looked up in the string table.
const QString kText = QStringLiteral("Text");
const QString kLink = QStringLiteral("Link");
const QString kColor = QStringLiteral("Color");
const QString kImage = QStringLiteral("Image");
const QString kFile = QStringLiteral("File");

SearchableAttributes commonAttributes(const Snippet& snippet)
{
    SearchableAttributes attributes;
    attributes.contentType = QStringLiteral("public.text");
    attributes.title = snippet.title();
    if (const Application* application = snippet.sourceApplication())
        attributes.creator = application->name();
    attributes.contentCreationDate = snippet.timestamp();
    return attributes;
}

constexpr qsizetype kMaxIndexedTextBytes = 1024 * 1024;

// At most `maxBytes` of valid UTF-8 as text, cut before a character, never
// inside one.
QString leadingText(const QByteArray& bytes, qsizetype maxBytes)
{
    qsizetype end = std::min(bytes.size(), maxBytes);
    while (end < bytes.size() && end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xc0) == 0x80)
        --end;
    return QString::fromUtf8(QByteArrayView(bytes.constData(), end));
}

// The blanks of a regular expression's "\s" without Unicode properties.
bool isBlank(QChar character)
{
    const char16_t code = character.unicode();
    return code == u' ' || (code >= u'\t' && code <= u'\r');
}

// Runs of blanks become one space, none at either end: a loop rather than a
// regular expression, as every item of a rebuild passes through here.
QString collapsedWhitespace(const QString& text)
{
    QString collapsed;
    collapsed.reserve(text.size());
    bool isAfterBlank = false;
    for (QChar character : text) {
        if (isBlank(character)) {
            isAfterBlank = true;
            continue;
        }
        if (isAfterBlank && !collapsed.isEmpty())
            collapsed += QLatin1Char(' ');
        isAfterBlank = false;
        collapsed += character;
    }
    return collapsed;
}

// Both ways of making an item (from the object, from its stored values)
// end in these, so they make the same item.
void addTextAttributes(const std::optional<Platform::AttributedString>& preview, const std::vector<PasteboardItem>& items,
    SearchableAttributes& attributes)
{
    attributes.kind = kText;
    // A short plain text is stored without its preview: the content's is the same.
    const std::optional<Platform::AttributedString> shown = preview ? preview : TextSnippet::plainPreview(items);
    if (!attributes.title && shown)
        attributes.title = collapsedWhitespace(shown->string());
    // The index takes the first kMaxIndexedTextBytes of each text: a copy
    // can be a hundred megabytes, which the index would hold several times
    // over while it tokenizes.
    QStringList texts;
    for (const PasteboardItem& item : items) {
        if (auto bytes = item.plainTextBytes())
            texts.push_back(leadingText(*bytes, kMaxIndexedTextBytes));
        else if (auto rich = item.plainTextOrRichText())
            texts.push_back(leadingText(rich->toUtf8(), kMaxIndexedTextBytes));
    }
    attributes.contentDescription = texts.join(QLatin1Char(' '));
}

void addLinkAttributes(std::optional<QString> title, const std::optional<QString>& urlName,
    const std::optional<QUrl>& url, SearchableAttributes& attributes)
{
    attributes.kind = kLink;
    attributes.title = urlName;
    attributes.displayName = title ? title : urlName;
    if (url && url->isValid())
        attributes.url = url->toString();
}

void addColorAttributes(const QString& hexString, SearchableAttributes& attributes)
{
    attributes.kind = kColor;
    // "#RRGGBB": the alpha byte never shows.
    const QString& text = hexString;
    if (!attributes.title)
        attributes.title = text;
    attributes.contentDescription = text;
}

void addImageAttributes(SearchableAttributes& attributes)
{
    attributes.kind = kImage;
    if (!attributes.title)
        attributes.title = kImage;
}

QString lastPathComponent(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    const QString last = cleaned.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? cleaned : last;
}

// The paths of a file item's files: every file its content names, else
// the path measured at capture (an item whose content is gone).
QStringList filePaths(const std::optional<QString>& path, const std::vector<PasteboardItem>& items)
{
    QStringList paths;
    for (const QUrl& url : FileSnippet::fileURLs(items))
        paths.push_back(FileSnippet::pathOf(url));
    if (paths.isEmpty() && path)
        paths.push_back(*path);
    return paths;
}

// Every file is found by its name and by its path: the names make the
// title of an untitled item, the paths, one a line, its description.
void addFileAttributes(const std::optional<QString>& path, const std::vector<PasteboardItem>& items,
    SearchableAttributes& attributes)
{
    attributes.kind = kFile;
    const QStringList paths = filePaths(path, items);
    if (paths.isEmpty()) {
        if (!attributes.title)
            attributes.title = kFile;
        return;
    }
    if (!attributes.title) {
        QStringList names;
        for (const QString& each : paths)
            names.push_back(lastPathComponent(each));
        attributes.title = names.join(QStringLiteral(", "));
    }
    attributes.contentDescription = paths.join(QLatin1Char('\n'));
}

} // namespace

QString searchableIdentifier(const Platform::ManagedObject& object)
{
    if (object.objectID().isTemporary())
        return {};
    return searchableIdentifier(object.objectID());
}

QString searchableIdentifier(const Platform::ObjectID& id)
{
    // The URI's text up to the key is the same for every saved object of an
    // entity in one store: it is made through QUrl once per thread and
    // entity, and a rebuild appends each item's key to it. A store's tag
    // names one store for the life of the process, an entity its name.
    if (!id.isValid() || id.isTemporary())
        return QString::fromUtf8(id.uriRepresentation().toEncoded());
    struct Beginning {
        std::string entity;
        std::uint32_t storeTag;
        QString text;
    };
    thread_local std::vector<Beginning> beginnings;
    const std::string& entity = id.entity().name();
    auto found = std::find_if(beginnings.begin(), beginnings.end(),
        [&](const Beginning& beginning) { return beginning.storeTag == id.storeTag() && beginning.entity == entity; });
    if (found == beginnings.end()) {
        const QString full = QString::fromUtf8(id.uriRepresentation().toEncoded());
        const QString key = QString::number(id.key());
        if (!full.endsWith(key))
            return full;
        beginnings.push_back({ entity, id.storeTag(), full.chopped(key.size()) });
        found = std::prev(beginnings.end());
    }
    return found->text + QString::number(id.key());
}

std::optional<Platform::SearchableAttributes> searchableAttributeSet(const Platform::ManagedObject& object)
{
    const auto* snippet = dynamic_cast<const Snippet*>(&object);
    if (!snippet)
        return std::nullopt;
    SearchableAttributes attributes = commonAttributes(*snippet);
    if (const auto* text = dynamic_cast<const TextSnippet*>(snippet))
        addTextAttributes(text->preview(), text->pasteboardItems(), attributes);
    else if (const auto* link = dynamic_cast<const LinkSnippet*>(snippet))
        addLinkAttributes(link->title(), link->urlName(), link->url(), attributes);
    else if (const auto* color = dynamic_cast<const ColorSnippet*>(snippet))
        addColorAttributes(color->hexString(), attributes);
    else if (dynamic_cast<const ImageSnippet*>(snippet))
        addImageAttributes(attributes);
    else if (const auto* file = dynamic_cast<const FileSnippet*>(snippet))
        addFileAttributes(file->path(), file->pasteboardItems(), attributes);
    else
        return std::nullopt; // a plain `Snippet`
    return attributes;
}

std::optional<Platform::SearchableItem> searchableItem(const Platform::ManagedObject& object)
{
    QString identifier = searchableIdentifier(object);
    if (identifier.isEmpty())
        return std::nullopt;
    auto attributes = searchableAttributeSet(object);
    if (!attributes)
        return std::nullopt;
    return Platform::SearchableItem { std::move(identifier), std::move(*attributes) };
}

std::vector<Platform::SearchableItem> searchableItems(const std::vector<Platform::ManagedObject*>& objects)
{
    std::vector<Platform::SearchableItem> items;
    for (const Platform::ManagedObject* object : objects) {
        if (auto item = searchableItem(*object))
            items.push_back(std::move(*item));
    }
    return items;
}

namespace {

// The positions of `searchableKeyPaths()`.
enum StoredKey : std::size_t {
    kTitleKey,
    kTimestampKey,
    kApplicationKey,
    kApplicationNameKey,
    kPreviewKey,
    kPasteboardItemsKey,
    kUrlKey,
    kUrlNameKey,
    kColorKey,
    kPathKey,
    kFilePasteboardItemsKey,
};

} // namespace

const std::vector<std::string>& searchableKeyPaths()
{
    // Qualified by kind, so that no row decodes another kind's columns
    // (an image's preview, an image's content).
    static const std::vector<std::string> keyPaths = {
        "title",
        "timestamp",
        "sourceApplication",
        "sourceApplication.name",
        std::string(TextSnippet::kEntityName) + ".preview",
        std::string(TextSnippet::kEntityName) + ".data.pasteboardItems",
        std::string(LinkSnippet::kEntityName) + ".url",
        std::string(LinkSnippet::kEntityName) + ".urlName",
        std::string(ColorSnippet::kEntityName) + ".color",
        std::string(FileSnippet::kEntityName) + ".path",
        std::string(FileSnippet::kEntityName) + ".data.pasteboardItems",
    };
    return keyPaths;
}

std::optional<Platform::SearchableItem> searchableItem(const Platform::ManagedObjectContext::StoredValues& stored)
{
    const std::vector<Platform::Value>& values = stored.values;
    if (values.size() != searchableKeyPaths().size() || !stored.id.isValid())
        return std::nullopt;
    const Platform::EntityDescription& entity = stored.id.entity();
    const auto isKind = [&](const char* name) {
        for (const Platform::EntityDescription* kind = &entity; kind; kind = kind->parent()) {
            if (kind->name() == name)
                return true;
        }
        return false;
    };
    SearchableAttributes attributes;
    attributes.contentType = QStringLiteral("public.text");
    attributes.title = values[kTitleKey].string();
    // An application without a name (or whose row is gone) reads as an
    // empty name, as the object does.
    if (!values[kApplicationKey].isNull())
        attributes.creator = values[kApplicationNameKey].string().value_or(QString());
    attributes.contentCreationDate = values[kTimestampKey].date();
    if (isKind(TextSnippet::kEntityName)) {
        std::optional<Platform::AttributedString> preview;
        if (const Platform::TransformedValue* transformed = values[kPreviewKey].transformed()) {
            if (const auto* text = transformed->as<Platform::AttributedString>())
                preview = *text;
        }
        addTextAttributes(preview, PasteboardItem::unarchiveList(values[kPasteboardItemsKey].bytes().value_or(QByteArray())),
            attributes);
    } else if (isKind(LinkSnippet::kEntityName)) {
        // The stored title, taken before the link's own title replaces it.
        addLinkAttributes(attributes.title, values[kUrlNameKey].string(), values[kUrlKey].url(), attributes);
    } else if (isKind(ColorSnippet::kEntityName)) {
        addColorAttributes(ColorSnippet::hexString(values[kColorKey].integer().value_or(0)), attributes);
    } else if (isKind(ImageSnippet::kEntityName)) {
        addImageAttributes(attributes);
    } else if (isKind(FileSnippet::kEntityName)) {
        addFileAttributes(values[kPathKey].string(),
            PasteboardItem::unarchiveList(values[kFilePasteboardItemsKey].bytes().value_or(QByteArray())), attributes);
    } else {
        return std::nullopt; // a plain `Snippet`
    }
    return Platform::SearchableItem { searchableIdentifier(stored.id), std::move(attributes) };
}

} // namespace TolvanCore
