/*
 * Keeps an item's types and their bytes in two lists matched by index, so types stay in the order
 * they were first set. A type may stand there without bytes: data() then returns nothing, just as
 * for a type never set.
 */
#include <Platform/SystemPasteboardItem.h>

namespace Platform {

SystemPasteboardItem::SystemPasteboardItem(std::initializer_list<std::pair<QString, QByteArray>> entries)
{
    for (const auto& [type, data] : entries)
        setData(type, data);
}

std::optional<QByteArray> SystemPasteboardItem::data(const QString& type) const
{
    const qsizetype index = m_types.indexOf(type);
    if (index < 0)
        return std::nullopt;
    return m_data[index];
}

bool SystemPasteboardItem::hasData(const QString& type) const
{
    const qsizetype index = m_types.indexOf(type);
    return index >= 0 && m_data[index].has_value();
}

void SystemPasteboardItem::setData(const QString& type, std::optional<QByteArray> data)
{
    const qsizetype index = m_types.indexOf(type);
    if (index < 0) {
        m_types.append(type);
        m_data.append(std::move(data));
        return;
    }
    // Setting a type again replaces its bytes and keeps its place.
    m_data[index] = std::move(data);
}

} // namespace Platform
