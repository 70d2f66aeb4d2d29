#include <TolvanApp/Cards/CardKinds.h>

#include <TolvanApp/Cards/ItemCell.h>

#include <TolvanCore/Snippet.h>

#include <Platform/MainThreadCheck.h>

namespace Tolvan {

ItemCell* makeCard(const TolvanCore::Snippet&, const CardEnvironment& environment, QWidget* parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Each kind's card is added here as it arrives, by the kind's class
    // (dynamic_cast on the item), before this fallback.
    return new ItemCell(environment, parent);
}

} // namespace Tolvan
