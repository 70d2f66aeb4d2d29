#pragma once

#include <TolvanUI/WindowController.h>

#include <optional>

namespace TolvanUI {

// Controllers as the application declares them: one from a storyboard's
// initial scene, one from a scene with an identifier.
class StackWindowController final : public WindowController {
    Q_OBJECT
public:
    static QString storyboardName() { return QStringLiteral("TolvanStack"); }
    static std::optional<QString> storyboardIdentifier() { return std::nullopt; }
};

class EditSnippetWindowController final : public WindowController {
    Q_OBJECT
public:
    static QString storyboardName() { return QStringLiteral("EditSnippet"); }
    static std::optional<QString> storyboardIdentifier() { return QStringLiteral("EditSnippetWindowController"); }
};

} // namespace TolvanUI
