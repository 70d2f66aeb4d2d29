#include <Platform/SystemPasteboardItem.h>

namespace Platform {

SystemPasteboardItem::SystemPasteboardItem(std::initializer_list<std::pair<QString, QByteArray>> entries)
{
    for (const auto& [type, data] : entries)
        setData(type, data);
}

std::optional<QByteArray> SystemPasteboardItem::data(const QString& type) const
{
    const auto found = m_data.constFind(type);
    if (found == m_data.cend())
        return std::nullopt;
    return *found;
}

void SystemPasteboardItem::setData(const QString& type, std::optional<QByteArray> data)
{
    if (!m_types.contains(type))
        m_types.append(type);
    if (data)
        m_data.insert(type, std::move(*data));
    else
        m_data.remove(type);
}

} // namespace Platform
