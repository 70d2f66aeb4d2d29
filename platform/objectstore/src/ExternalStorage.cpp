#include "ExternalStorage.h"

#include "FileModes.h"

#include <Platform/ObjectStoreError.h>

#include <QCryptographicHash>
#include <QFile>

#include <unistd.h>

namespace Platform::detail {

ExternalStorage::ExternalStorage(std::filesystem::path folder)
    : m_folder(std::move(folder))
    , m_pins(std::make_shared<ExternalPins>(m_folder))
{
}

QString ExternalStorage::hashOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool ExternalStorage::isValidHash(const QString& hash)
{
    // The name comes from the database: nothing but 64 hex digits may ever
    // reach the file system.
    if (hash.size() != 64)
        return false;
    return std::all_of(hash.begin(), hash.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

std::filesystem::path ExternalStorage::pathFor(const QString& hash) const
{
    return m_folder / hash.toStdString();
}

Result<QString> ExternalStorage::write(const QByteArray& bytes, bool& created)
{
    created = false;
    const QString hash = hashOf(bytes);
    m_pins->keep(hash);
    if (exists(hash))
        return hash;
    if (auto status = makePrivateFolder(m_folder); !status)
        return status.error();
    if (auto status = writeFileAtomically(pathFor(hash), bytes.constData(), static_cast<std::size_t>(bytes.size())); !status)
        return status.error();
    created = true;
    return hash;
}

Result<QByteArray> ExternalStorage::read(const QString& hash) const
{
    if (!isValidHash(hash))
        return objectStoreError(ObjectStoreErrorCode::Io, "malformed external storage reference");
    QFile file(QString::fromStdString(pathFor(hash).string()));
    if (!file.open(QIODevice::ReadOnly))
        return objectStoreError(ObjectStoreErrorCode::Io, "external storage file missing or unreadable");
    QByteArray bytes = file.readAll();
    m_bytesRead += bytes.size();
    if (hashOf(bytes) != hash)
        return objectStoreError(ObjectStoreErrorCode::Io, "external storage file does not match its hash");
    return bytes;
}

void ExternalStorage::remove(const QString& hash)
{
    if (isValidHash(hash) && !m_pins->deferRemoval(hash))
        ::unlink(pathFor(hash).c_str());
}

bool ExternalStorage::exists(const QString& hash) const
{
    std::error_code error;
    return isValidHash(hash) && std::filesystem::is_regular_file(pathFor(hash), error);
}

Status ExternalStorage::collectGarbage(SqliteDatabase& database)
{
    std::error_code error;
    if (!std::filesystem::is_directory(m_folder, error))
        return {};
    std::set<QString> referenced;
    {
        std::lock_guard lock(database.mutex());
        auto statement = database.prepare("SELECT hash FROM _external WHERE refs > 0");
        if (!statement)
            return statement.error();
        while (true) {
            auto row = (*statement)->step();
            if (!row)
                return row.error();
            if (!*row)
                break;
            referenced.insert((*statement)->text(0));
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        // Leftover temporary files of interrupted writes go too.
        if (!referenced.contains(name) && !m_pins->isPinned(name))
            std::filesystem::remove(entry.path(), error);
    }
    return {};
}

} // namespace Platform::detail
