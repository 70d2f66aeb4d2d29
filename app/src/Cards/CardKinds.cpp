#include <TolvanApp/Cards/CardKinds.h>

#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/Cards/ItemCellKinds.h>

#include <TolvanCore/Snippet.h>

#include <Platform/MainThreadCheck.h>

namespace Tolvan {

ItemCell* makeCard(const TolvanCore::Snippet& item, const CardEnvironment& environment, QWidget* parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return makeItemCell(itemCellKind(item), parent, environment);
}

} // namespace Tolvan
