#pragma once

#include "ExternalPins.h"
#include "SqliteDatabase.h"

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
// Thread: safe; writes are atomic renames of complete files.
class ExternalStorage {
public:
    static constexpr qsizetype kThreshold = 128 * 1024;

    explicit ExternalStorage(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }
    static bool belongsOutside(const QByteArray& bytes) { return bytes.size() > kThreshold; }
    static QString hashOf(const QByteArray& bytes);
    static bool isValidHash(const QString& hash);

    // Writes the file unless one with that content exists; answers the hash
    // and tells whether this call made the file.
    Result<QString> write(const QByteArray& bytes, bool& created);
    Result<QByteArray> read(const QString& hash) const;
    // Removes the file, or leaves that to the last pin that keeps it.
    void remove(const QString& hash);
    bool exists(const QString& hash) const;
    // Deletes files that no row refers to (left behind by a crash between
    // commit and removal, or by a failed migration).
    Status collectGarbage(SqliteDatabase& database);

    // Keeps the file of `hash` while the answer lives (an undo step that may
    // bring back a deleted row referring to it).
    std::shared_ptr<void> pin(const QString& hash) { return m_pins->pin(hash); }
    // Bytes read from files since the store opened: what tests check to see
    // that an operation left large content unread.
    qint64 bytesRead() const { return m_bytesRead.load(); }

private:
    std::filesystem::path pathFor(const QString& hash) const;

    std::filesystem::path m_folder;
    std::shared_ptr<ExternalPins> m_pins;
    mutable std::atomic<qint64> m_bytesRead { 0 };
};

} // namespace Platform::detail
