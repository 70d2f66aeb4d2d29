#pragma once

#include <TolvanUI/LayerBackedView.h>

namespace TolvanUI {

// The class the strip's own views derive from: the kit's layer-backed view,
// so the strip and its scroll view take a fill, border and corner radius
// that follow the appearance like every other panel view.
using CollectionViewBaseView = LayerBackedView;

} // namespace TolvanUI
