#pragma once

#include <Platform/WorkspaceOpener.h>

#include <functional>

namespace Platform {

// What the allow-list makes of a local path, before anything is opened.
struct FileOpenDecision {
    // The path to hand to the desktop: the path itself, its folder, or
    // nothing.
    std::optional<QString> pathToOpen;
    std::optional<OpenRefusal> refusal;

    bool operator==(const FileOpenDecision&) const = default;
};

// Follows links with stat(2); reads nothing of the file.
FileOpenDecision decideFileOpen(const QString& path);

// The allow-list in front of the desktop's opener. `desktopOpen` is given
// only addresses that passed it: http, https and mailto links and file:
// URLs of allowed paths (the application passes its one URL opener; the
// default is QDesktopServices). Main thread only.
class WorkspaceOpenerImpl final : public WorkspaceOpener {
public:
    using DesktopOpen = std::function<bool(const QUrl&)>;

    explicit WorkspaceOpenerImpl(DesktopOpen desktopOpen = {});

    // WorkspaceOpener
    [[nodiscard]] OpenResult openURL(const QUrl& url) override;
    [[nodiscard]] OpenResult openFile(const QString& path) override;

private:
    DesktopOpen m_desktopOpen;
};

} // namespace Platform
