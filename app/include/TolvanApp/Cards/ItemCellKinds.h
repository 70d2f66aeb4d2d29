#pragma once

#include <TolvanApp/Cards/CardEnvironment.h>

#include <QString>

class QWidget;

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

class ItemCell;

// The card kinds, one per kind of stored item; Unknown for any item the list
// cannot preview.
enum class ItemCellKind { Text, Color, Image, Files, Link, Unknown };

// The kind of card that shows `item`.
ItemCellKind itemCellKind(const TolvanCore::Snippet& item);

// A new card of `kind`, a child of `parent` (which owns it). Main thread only.
ItemCell* makeItemCell(ItemCellKind kind, QWidget* parent = nullptr, CardEnvironment environment = CardEnvironment::standard());

// "text", "color", "image", "files", "link", "unknown": for benchmark and
// screenshot names and reuse identifiers.
QString description(ItemCellKind kind);

} // namespace Tolvan
