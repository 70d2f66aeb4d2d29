/*
 * Adds a colour to a list of items, stored as one packed integer, and offers a fixed palette to
 * pick a random one from. Its items are fetched in their order on the board.
 */
#include <TolvanCore/Pinboard.h>

#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/Snippet.h>

#include <QRandomGenerator>

namespace TolvanCore {

QColor Pinboard::color() const
{
    return colorFromArgbValue(static_cast<std::uint64_t>(integerValue("color").value_or(0)));
}

void Pinboard::setColor(const QColor& color)
{
    setValue("color", static_cast<qint64>(argbValue(color)));
}

const std::vector<QColor>& Pinboard::palette()
{
    static const std::vector<QColor> colors {
        QColor(240, 85, 77), QColor(250, 146, 20), QColor(250, 183, 0), QColor(82, 204, 100),
        QColor(98, 169, 245), QColor(182, 99, 224), QColor(250, 80, 111), QColor(143, 143, 147),
    };
    return colors;
}

QColor Pinboard::randomColor()
{
    const auto& colors = palette();
    // bounded() excludes its upper limit, so eight colours give an index from 0 to 7. The palette
    // must not be empty.
    return colors[QRandomGenerator::system()->bounded(static_cast<quint32>(colors.size()))];
}

Platform::FetchRequest Pinboard::snippetsFetchRequest() const
{
    Platform::FetchRequest request = SnippetList::snippetsFetchRequest();
    // Replaces the order set by SnippetList and keeps the rest of its request.
    request.sortDescriptors = { Platform::SortDescriptor { "displayOrderInPinboard", Platform::SortOrder::Ascending } };
    return request;
}

const std::set<std::string>& Pinboard::syncedPropertyKeys() const
{
    static const std::set<std::string> keys { "identifier", "name", "displayOrder", "color" };
    return keys;
}

} // namespace TolvanCore
