#pragma once

#include <TolvanApp/Cards/CardEnvironment.h>

class QWidget;

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

class ItemCell;

// The one place that says which card shows an item: each kind of stored
// item gets its own card (itemCellKind, makeItemCell in ItemCellKinds.h), and
// an item of no known kind the card that says no preview is available. The
// item list and the gallery make their cards through it. Main thread only;
// the card belongs to `parent` (or to the caller without one).
ItemCell* makeCard(const TolvanCore::Snippet& item, const CardEnvironment& environment, QWidget* parent = nullptr);

} // namespace Tolvan
