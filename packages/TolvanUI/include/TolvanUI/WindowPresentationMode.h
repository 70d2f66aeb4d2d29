#pragma once

namespace TolvanUI {

// How a WindowController shows its window now.
enum class WindowPresentationMode {
    None,
    Window,
    Sheet,
    ModalWindow,
    ModalSheet,
};

} // namespace TolvanUI
