#pragma once

#include <TolvanApp/Cards/CardEnvironment.h>

class QWidget;

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

class ItemCell;

// The one place that says which card shows an item: each kind of stored
// item maps to its card class here, and a kind without a card of its own
// gets the base ItemCell (header only). The item list and the gallery make
// their cards through it. Main thread only; the card belongs to `parent`
// (or to the caller without one).
ItemCell* makeCard(const TolvanCore::Snippet& item, const CardEnvironment& environment, QWidget* parent = nullptr);

} // namespace Tolvan
