#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace TolvanUI {

// What one on-screen display shows: a large symbol, an optional title shown
// as written, an optional subtitle that is a text template (icon tokens
// become inline symbols), and what a click on it does. A plain value.
struct OSDView {
    QString systemSymbolName;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::function<void()> onClick;
};

} // namespace TolvanUI
