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
    return m_data[static_cast<std::size_t>(index)];
}

bool SystemPasteboardItem::hasData(const QString& type) const
{
    const qsizetype index = m_types.indexOf(type);
    return index >= 0 && m_data[static_cast<std::size_t>(index)].has_value();
}

void SystemPasteboardItem::setData(const QString& type, std::optional<QByteArray> data)
{
    const qsizetype index = m_types.indexOf(type);
    if (index < 0) {
        m_types.append(type);
        m_data.push_back(std::move(data));
        return;
    }
    m_data[static_cast<std::size_t>(index)] = std::move(data);
}

} // namespace Platform
