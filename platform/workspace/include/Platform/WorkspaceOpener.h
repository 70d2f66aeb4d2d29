#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace Platform {

// Why an address or a file was not opened.
enum class OpenRefusal {
    SchemeNotAllowed, // a link other than http, https or mailto
    Missing, // nothing at the path (a link that leads nowhere included)
    Unreadable, // the system would not say what is there
    NotARegularFile, // a pipe, device or socket
    Executable, // a regular file with an execute bit
    DesktopEntry, // a ".desktop" file, which the desktop would launch
};

// The stable name of a refusal kind, for the log.
const char* openRefusalName(OpenRefusal refusal);

struct OpenResult {
    enum class Action {
        Opened, // handed to the desktop, which took it
        OpenedContainingFolder, // the file was refused; the folder holding it was opened instead
        Refused, // nothing was opened
        DesktopFailed, // allowed, but the desktop did not take it
    };
    Action action { Action::Refused };
    std::optional<OpenRefusal> refusal;

    bool operator==(const OpenResult&) const = default;
};

// Opens links and files from clipboard content (and, with sync, from other
// machines) with the user's programs, through one allow-list, since opening
// an arbitrary scheme, an executable or a desktop entry can run code:
//   - links: http, https and mailto only;
//   - files: a path that exists here and is, after following links, a
//     folder, or a regular file with no execute bit whose name (the path's
//     own and the link target's) does not end in ".desktop". An executable
//     or a desktop entry opens the folder that holds the path instead.
// Never a shell, never a run. Refusals are logged by kind or scheme only,
// never with the address or path.
//
// Main thread only (the desktop's opener is).
class WorkspaceOpener {
public:
    virtual ~WorkspaceOpener() = default;

    [[nodiscard]] virtual OpenResult openURL(const QUrl& url) = 0;
    [[nodiscard]] virtual OpenResult openFile(const QString& path) = 0;
};

} // namespace Platform
