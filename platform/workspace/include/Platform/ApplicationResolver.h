#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>
#include <mutex>

namespace Platform {

class DesktopEntryIndex;

// What a window says about the application that made it. Each field is
// empty when the window does not set it.
struct WindowApplicationHints {
    QString gtkApplicationId; // _GTK_APPLICATION_ID
    QString kdeDesktopFile; // _KDE_NET_WM_DESKTOP_FILE
    QString windowClassInstance; // WM_CLASS, first string
    QString windowClassName; // WM_CLASS, second string

    bool operator==(const WindowApplicationHints&) const = default;
};

// An application the desktop lists: its desktop-file id (the bundle
// identifier), its Name and its Icon (a theme name or an absolute path).
struct InstalledApplication {
    QString bundleIdentifier;
    QString name;
    QString iconName;

    bool operator==(const InstalledApplication&) const = default;
};

// Who an application is, as far as the desktop files tell.
struct ApplicationIdentity {
    // The desktop-file id, else the WM_CLASS class name; empty when the hints
    // name nothing usable.
    QString bundleIdentifier;
    // The desktop file's Name in the resolver's language, else the WM_CLASS
    // class name, else empty.
    QString name;
    // The desktop file's Icon: an icon-theme name or an absolute file path;
    // empty when there is no desktop file or it names no icon.
    QString iconName;
    // The WM_CLASS class name the window gave, kept beside the identifier:
    // a desktop file's StartupWMClass may map it to an id that reads
    // differently, and the user may name the application by either.
    QString windowClassName;

    bool operator==(const ApplicationIdentity&) const = default;
};

// The one place that turns a window's hints into a bundle identifier, so the
// front application, the source application of an item and the excluded
// applications always agree. In order:
//   1. _GTK_APPLICATION_ID,
//   2. _KDE_NET_WM_DESKTOP_FILE (a trailing ".desktop" dropped),
//   3. the id of the first desktop file whose StartupWMClass equals the
//      WM_CLASS class name, else the WM_CLASS instance name,
//   4. the id of an application's desktop file that equals the WM_CLASS
//      instance name, else the class name, without regard to case ("gimp"
//      for Gimp),
//   5. the id of an application's desktop file whose last "."-separated
//      part is the instance name, else the class name, again without regard
//      to case ("org.xfce.mousepad" for mousepad),
//   6. the WM_CLASS class name.
// A hint that is not a plausible id (empty, a "/", a control character,
// over 255 characters) is passed over.
//
// Desktop files are searched in the folders given, the first folder winning
// for a repeated id, as the desktop's menus do: $XDG_DATA_HOME/applications,
// then each of $XDG_DATA_DIRS/applications. They are read, never run: of the
// [Desktop Entry] group only Name, Icon, StartupWMClass, Categories, Type,
// NoDisplay and Hidden are taken. A file
// that is not UTF-8, does not open with that group, has no Name or is over
// kMaxDesktopFileBytes is left out, and so is one whose id would not be a
// plausible hint (as above, or with blanks around it). The folders are read again when one of
// them changes.
//
// Thread-safe. A call costs one stat per folder while nothing changed; after
// a change it reads the folders again (a few hundred small files on a
// typical desktop).
class ApplicationResolver {
public:
    static constexpr qint64 kMaxDesktopFileBytes = 256 * 1024;
    static constexpr int kMaxIdLength = 255;

    // $XDG_DATA_HOME/applications (default ~/.local/share/applications), then
    // $XDG_DATA_DIRS/applications (default /usr/local/share, /usr/share), in
    // that order, read from the environment now.
    static QStringList standardApplicationDirectories();

    explicit ApplicationResolver(QStringList applicationDirectories = standardApplicationDirectories(),
        QLocale locale = QLocale::system());
    ~ApplicationResolver();
    ApplicationResolver(const ApplicationResolver&) = delete;
    ApplicationResolver& operator=(const ApplicationResolver&) = delete;

    [[nodiscard]] ApplicationIdentity resolve(const WindowApplicationHints& hints);

    // The applications a desktop's own "add an application" list shows:
    // entries of Type=Application that are neither NoDisplay nor Hidden,
    // sorted by id, each program once: an entry in the Settings category
    // with the icon of another listed application is that application's
    // settings dialog and is left out. Reads the folders again when one has
    // changed.
    [[nodiscard]] std::vector<InstalledApplication> installedApplications();
    // The application of the desktop file with the id, listed or not; nothing
    // when there is no such file or it is Hidden (deleted).
    [[nodiscard]] std::optional<InstalledApplication> application(const QString& desktopFileId);

    // The rule ids pass (see the class comment): not empty, no blank around
    // it, no "/" or control character, at most kMaxIdLength characters.
    static bool isPlausibleId(const QString& text);

    // The Categories of the desktop file with the id ("TerminalEmulator",
    // "Utility"); empty when there is no such file.
    [[nodiscard]] QStringList categories(const QString& desktopFileId);

private:
    std::mutex m_mutex;
    std::unique_ptr<DesktopEntryIndex> m_index;
};

} // namespace Platform
