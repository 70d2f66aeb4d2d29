#pragma once

#include <QWidget>

namespace TolvanUI {

// The class the strip's own views derive from, named once so that moving
// them onto the kit's layer-backed view is a one-line change.
using CollectionViewBaseView = QWidget;

} // namespace TolvanUI
