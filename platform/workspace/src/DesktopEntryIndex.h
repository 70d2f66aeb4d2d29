#pragma once

#include "DesktopEntry.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace Platform {

// The desktop files of a list of applications folders, by id and by
// StartupWMClass. Not thread-safe; ApplicationResolver guards it.
//
// The walk is bounded (kMaxDepth folder levels, kMaxFiles files), follows no
// link to a folder, and opens only regular files of at most
// ApplicationResolver::kMaxDesktopFileBytes, without blocking on anything
// else that may sit in a folder under a .desktop name.
class DesktopEntryIndex {
public:
    static constexpr int kMaxDepth = 4;
    static constexpr int kMaxFiles = 20'000;

    DesktopEntryIndex(QStringList directories, QLocale locale);

    // Reads the folders again when any folder read last time (or one that was
    // missing then) has changed since. Cheap when nothing changed: one stat
    // per folder.
    void refreshIfChanged();

    const DesktopEntry* entry(const QString& id) const;
    // Every entry, one per id, in no particular order.
    const QHash<QString, DesktopEntry>& entries() const { return m_entries; }
    // The first entry, in folder precedence and then id order, whose
    // StartupWMClass equals the text exactly.
    const DesktopEntry* entryForWindowClass(const QString& windowClass) const;
    // The application entry (Type=Application, not Hidden) whose id equals
    // the text without regard to case, and the one of a reverse-DNS id
    // whose last part does ("org.xfce.mousepad" for "Mousepad"). The first
    // in folder precedence and then id order wins.
    const DesktopEntry* applicationWithIdIgnoringCase(const QString& text) const;
    const DesktopEntry* applicationWithLastIdPart(const QString& text) const;

private:
    struct FolderStamp {
        QByteArray path;
        bool exists { false };
        std::int64_t modifiedNanoseconds { 0 };
        std::uint64_t inode { 0 };

        bool operator==(const FolderStamp&) const = default;
    };

    void rebuild();
    void walk(const QString& folder, const QString& idPrefix, int depth, int& fileCount);
    static FolderStamp stamp(const QByteArray& path);

    QStringList m_directories;
    QLocale m_locale;
    bool m_isBuilt { false };
    std::vector<FolderStamp> m_stamps;
    QHash<QString, DesktopEntry> m_entries;
    QHash<QString, QString> m_idByWindowClass;
    // Keyed by the lower-case id, and by the lower-case last part of ids
    // that have a ".".
    QHash<QString, QString> m_idByLowerId;
    QHash<QString, QString> m_idByLowerLastPart;
};

} // namespace Platform
