#pragma once

#include "SqliteDatabase.h"

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>

#include <filesystem>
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
    void remove(const QString& hash);
    bool exists(const QString& hash) const;
    // Deletes files that no row refers to (left behind by a crash between
    // commit and removal, or by a failed migration).
    Status collectGarbage(SqliteDatabase& database);

private:
    std::filesystem::path pathFor(const QString& hash) const;

    std::filesystem::path m_folder;
};

} // namespace Platform::detail
