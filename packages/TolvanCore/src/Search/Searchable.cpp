#include "Searchable.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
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

void addTextAttributes(const TextSnippet& snippet, SearchableAttributes& attributes)
{
    attributes.kind = kText;
    if (!attributes.title) {
        if (auto preview = snippet.preview())
            attributes.title = collapsedWhitespace(preview->string());
    }
    // The index takes the first kMaxIndexedTextBytes of each text: a copy
    // can be a hundred megabytes, which the index would hold several times
    // over while it tokenizes.
    QStringList texts;
    for (const PasteboardItem& item : snippet.pasteboardItems()) {
        if (auto bytes = item.plainTextBytes())
            texts.push_back(leadingText(*bytes, kMaxIndexedTextBytes));
    }
    attributes.contentDescription = texts.join(QLatin1Char(' '));
}

void addLinkAttributes(const LinkSnippet& snippet, SearchableAttributes& attributes)
{
    attributes.kind = kLink;
    const std::optional<QString> title = snippet.title();
    attributes.title = snippet.urlName();
    attributes.displayName = title ? title : snippet.urlName();
    if (auto url = snippet.url(); url && url->isValid())
        attributes.url = url->toString();
}

void addColorAttributes(const ColorSnippet& snippet, SearchableAttributes& attributes)
{
    attributes.kind = kColor;
    // "#RRGGBB": the alpha byte never shows.
    const QString text = snippet.hexString();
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

void addFileAttributes(const FileSnippet& snippet, SearchableAttributes& attributes)
{
    attributes.kind = kFile;
    const std::optional<QString> path = snippet.path();
    if (attributes.title) {
        attributes.contentDescription = path;
    } else if (path) {
        attributes.title = lastPathComponent(*path);
        attributes.contentDescription = path;
    } else {
        attributes.title = kFile;
    }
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
        addTextAttributes(*text, attributes);
    else if (const auto* link = dynamic_cast<const LinkSnippet*>(snippet))
        addLinkAttributes(*link, attributes);
    else if (const auto* color = dynamic_cast<const ColorSnippet*>(snippet))
        addColorAttributes(*color, attributes);
    else if (dynamic_cast<const ImageSnippet*>(snippet))
        addImageAttributes(attributes);
    else if (const auto* file = dynamic_cast<const FileSnippet*>(snippet))
        addFileAttributes(*file, attributes);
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

} // namespace TolvanCore
