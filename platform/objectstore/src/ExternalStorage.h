#pragma once

#include "ExternalPins.h"
#include "StoreConnection.h"

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>

namespace Platform::detail {

// Large bytes of attributes that allow external storage, kept in files named
// by the SHA-256 of their content in a 0700 folder beside the store (each
// file 0600), so big images stay out of the pages that history scans read.
// The row then holds the hash as text instead of the bytes. The store's
// _external table counts the rows that refer to each file; the saver keeps
// it and removes files whose count drops to zero.
//
// The folder belongs to one store: a marker file in it holds that store's
// identity, written when the store first uses the folder. Garbage is only
// ever collected in a folder whose marker names this store, so the files of
// another store (a store file replaced behind our back, an empty file taken
// for a new store) are never deleted.
//
// Thread: safe; writes are atomic renames of complete files.
class ExternalStorage {
public:
    static constexpr qsizetype kThreshold = 128 * 1024;

    static constexpr const char* kMarkerName = ".store-identifier";

    ExternalStorage(std::filesystem::path folder, QString storeIdentifier);

    const std::filesystem::path& folder() const { return m_folder; }
    static bool belongsOutside(const QByteArray& bytes) { return bytes.size() > kThreshold; }
    static QString hashOf(const QByteArray& bytes);
    static bool isValidHash(const QString& hash);

    // Writes the file unless one with that content exists and still matches
    // its hash (a damaged file is written again); answers the hash and tells
    // whether this call made the file.
    Result<QString> write(const QByteArray& bytes, bool& created);
    Result<QByteArray> read(const QString& hash) const;
    // Removes the file, or leaves that to the last pin that keeps it.
    void remove(const QString& hash);
    bool exists(const QString& hash) const;
    // The file of a valid hash; empty for anything else.
    std::filesystem::path fileFor(const QString& hash) const;
    // Deletes files that no row refers to (left behind by a crash between
    // commit and removal, or by a failed migration); only in a folder whose
    // marker names this store. A folder without a marker is claimed for this
    // store when it is empty or holds a file the store refers to; otherwise
    // nothing is deleted.
    Status collectGarbage(SqliteConnection& database);
    // The identity the folder's marker names; empty when there is none.
    QString markedIdentifier() const;
    // Writes the marker for this store (after a migration gave it a new identity).
    Status writeMarker();

    // Keeps the file of `hash` while the answer lives (an undo step that may
    // bring back a deleted row referring to it).
    std::shared_ptr<void> pin(const QString& hash) { return m_pins->pin(hash); }
    // Bytes read from files since the store opened: what tests check to see
    // that an operation left large content unread.
    qint64 bytesRead() const { return m_bytesRead.load(); }

private:
    std::filesystem::path pathFor(const QString& hash) const;
    bool matchesHash(const QString& hash) const;
    Status prepareFolder();

    std::filesystem::path m_folder;
    QString m_storeIdentifier;
    std::shared_ptr<ExternalPins> m_pins;
    mutable std::atomic<qint64> m_bytesRead { 0 };
};

} // namespace Platform::detail
