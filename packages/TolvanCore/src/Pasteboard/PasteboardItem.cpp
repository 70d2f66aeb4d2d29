#include <TolvanCore/PasteboardItem.h>

#include <TolvanCore/ImageProcessing.h>

#include "PasteboardTypeIdentifiers.h"

#include <Platform/Archiving.h>

namespace TolvanCore {

namespace {

QString typesKey() { return QStringLiteral("types"); }
QString dataKey() { return QStringLiteral("data"); }

} // namespace

PasteboardItem PasteboardItem::textItem(const QString& text)
{
    PasteboardItem item;
    item.setString(text, TypeIdentifier::utf8PlainText());
    return item;
}

PasteboardItem PasteboardItem::linkItem(const QUrl& url, const std::optional<QString>& title)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    PasteboardItem item = textItem(address);
    item.setString(address, TypeIdentifier::url());
    if (title)
        item.setString(*title, TypeIdentifier::urlName());
    return item;
}

std::optional<QByteArray> PasteboardItem::data(const QString& type) const
{
    auto found = m_dataByType.constFind(type);
    if (found == m_dataByType.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QByteArray> PasteboardItem::dataObject(const QString& type) const
{
    return data(type);
}

std::optional<QString> PasteboardItem::string(const QString& type) const
{
    auto bytes = data(type);
    if (!bytes || !bytes->isValidUtf8())
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void PasteboardItem::setData(const std::optional<QByteArray>& data, const QString& type)
{
    m_types.append(type);
    if (data)
        m_dataByType.insert(type, *data);
    else
        m_dataByType.remove(type);
}

void PasteboardItem::setString(const QString& text, const QString& type)
{
    setData(text.toUtf8(), type);
}

void PasteboardItem::setValue(const QVariant& value, const QString& type)
{
    const QMetaType kind = value.metaType();
    if (kind == QMetaType::fromType<QByteArray>())
        setData(value.toByteArray(), type);
    else if (kind == QMetaType::fromType<QString>())
        setString(value.toString(), type);
    else if (kind == QMetaType::fromType<Platform::AttributedString>())
        setString(value.value<Platform::AttributedString>().string(), type);
    else if (kind == QMetaType::fromType<QUrl>())
        setString(value.toUrl().toString(QUrl::FullyEncoded), type);
    else if (kind == QMetaType::fromType<QImage>())
        setData(pngData(value.value<QImage>()), type);
}

void PasteboardItem::removeType(const QString& type)
{
    m_types.removeAll(type);
    m_dataByType.remove(type);
}

void PasteboardItem::encode(Platform::KeyedArchiver& archiver) const
{
    Platform::ArchiveMap data;
    for (auto entry = m_dataByType.constBegin(); entry != m_dataByType.constEnd(); ++entry)
        data.emplace(entry.key(), entry.value());
    archiver.encode(typesKey(), m_types);
    archiver.encode(dataKey(), std::move(data));
}

Platform::Result<PasteboardItem> PasteboardItem::decode(const Platform::KeyedUnarchiver& unarchiver)
{
    auto types = unarchiver.decodeTextArray(typesKey());
    TOLVAN_TRY(types);
    auto data = unarchiver.decodeBytesMap(dataKey());
    TOLVAN_TRY(data);
    PasteboardItem item;
    item.m_types = std::move(types).value();
    item.m_dataByType = std::move(data).value();
    return item;
}

Platform::Result<QByteArray> PasteboardItem::archiveList(const std::vector<PasteboardItem>& items)
{
    return Platform::archiveRootObjects(items);
}

std::vector<PasteboardItem> PasteboardItem::unarchiveList(const QByteArray& data)
{
    return Platform::unarchiveRootObjects<PasteboardItem>(data).valueOr({});
}

} // namespace TolvanCore
