#pragma once

#include <Platform/Published.h>

#include <QString>

namespace Tolvan {

// The panel's search query, shared by the main view (typing into the item
// list writes it), the search bar (shows and edits it), the closed-state
// manager (clears it) and the main view model (turns it into results).
// Main thread only; owned by the toolbar model.
class SearchViewModel final {
public:
    SearchViewModel() = default;
    SearchViewModel(const SearchViewModel&) = delete;
    SearchViewModel& operator=(const SearchViewModel&) = delete;

    Platform::Published<QString> searchQuery { QString() };
};

} // namespace Tolvan
