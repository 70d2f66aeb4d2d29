/*
 * Picks the card widget for a snippet in two steps: itemCellKind() sorts the snippet by its
 * runtime type, and makeItemCell() builds the cell for that kind. A snippet that matches no known
 * type becomes Unknown, which has a cell of its own, so callers need no special case for it.
 */
#include <TolvanApp/Cards/ItemCellKinds.h>

#include <TolvanApp/Cards/ColorItemCell.h>
#include <TolvanApp/Cards/FilesItemCell.h>
#include <TolvanApp/Cards/ImageItemCell.h>
#include <TolvanApp/Cards/ItemCellSelectionView.h>
#include <TolvanApp/Cards/LinkItemCell.h>
#include <TolvanApp/Cards/TextItemCell.h>
#include <TolvanApp/Cards/UnknownItemCell.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/TextSnippet.h>

namespace Tolvan {

// The first matching cast wins, and a cast also matches derived classes: a subclass that needs its
// own kind must be tested before its base.
ItemCellKind itemCellKind(const TolvanCore::Snippet& item)
{
    if (dynamic_cast<const TolvanCore::TextSnippet*>(&item))
        return ItemCellKind::Text;
    if (dynamic_cast<const TolvanCore::ColorSnippet*>(&item))
        return ItemCellKind::Color;
    if (dynamic_cast<const TolvanCore::ImageSnippet*>(&item))
        return ItemCellKind::Image;
    if (dynamic_cast<const TolvanCore::FileSnippet*>(&item))
        return ItemCellKind::Files;
    if (dynamic_cast<const TolvanCore::LinkSnippet*>(&item))
        return ItemCellKind::Link;
    return ItemCellKind::Unknown;
}

// The new cell belongs to parent, or to the caller when parent is null.
ItemCell* makeItemCell(ItemCellKind kind, QWidget* parent, CardEnvironment environment)
{
    switch (kind) {
    case ItemCellKind::Text: return new TextItemCell(std::move(environment), parent);
    case ItemCellKind::Color: return new ColorItemCell(std::move(environment), parent);
    case ItemCellKind::Image: return new ImageItemCell(std::move(environment), parent);
    case ItemCellKind::Files: return new FilesItemCell(std::move(environment), parent);
    case ItemCellKind::Link: return new LinkItemCell(std::move(environment), parent);
    case ItemCellKind::Unknown: return new UnknownItemCell(std::move(environment), parent);
    }
    // Reached only by a value outside the listed kinds. With no default label above, compilers can
    // warn about a kind that was left out.
    return new UnknownItemCell(std::move(environment), parent);
}

QString description(ItemCellKind kind)
{
    switch (kind) {
    case ItemCellKind::Text: return QStringLiteral("text");
    case ItemCellKind::Color: return QStringLiteral("color");
    case ItemCellKind::Image: return QStringLiteral("image");
    case ItemCellKind::Files: return QStringLiteral("files");
    case ItemCellKind::Link: return QStringLiteral("link");
    case ItemCellKind::Unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

} // namespace Tolvan
