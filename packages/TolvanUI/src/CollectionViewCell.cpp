#include <TolvanUI/CollectionViewCell.h>

#include <Platform/LayoutEngine.h>

namespace TolvanUI {

CollectionViewCell::CollectionViewCell(QWidget* parent)
    : CollectionViewBaseView(parent)
{
    // Before any subclass activates a constraint inside the cell.
    Platform::LayoutEngine::setLayoutRoot(*this);
}

} // namespace TolvanUI
