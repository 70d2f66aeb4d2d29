#include "ExternalStorage.h"

#include "FileModes.h"
#include "StoreLog.h"

#include <Platform/ObjectStoreError.h>

#include <QCryptographicHash>
#include <QFile>

#include <unistd.h>

namespace Platform::detail {

ExternalStorage::ExternalStorage(std::filesystem::path folder, QString storeIdentifier)
    : m_folder(std::move(folder))
    , m_storeIdentifier(std::move(storeIdentifier))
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
    const bool present = exists(hash);
    if (present && matchesHash(hash))
        return hash;
    if (present)
        storeLog().write(LogType::Error, "an external storage file did not match its hash; writing it again");
    TOLVAN_TRY(prepareFolder());
    TOLVAN_TRY(writeFileAtomically(pathFor(hash), bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A rewritten file was already counted by the rows that refer to it: a
    // failed save must not take it back.
    created = !present;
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

std::filesystem::path ExternalStorage::fileFor(const QString& hash) const
{
    return isValidHash(hash) ? pathFor(hash) : std::filesystem::path();
}

bool ExternalStorage::matchesHash(const QString& hash) const
{
    QFile file(QString::fromStdString(pathFor(hash).string()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Streamed, so that checking a large file costs no second copy of it.
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!sha.addData(&file))
        return false;
    return QString::fromLatin1(sha.result().toHex()) == hash;
}

Status ExternalStorage::prepareFolder()
{
    TOLVAN_TRY(makePrivateFolder(m_folder));
    if (markedIdentifier().isEmpty())
        return writeMarker();
    return {};
}

QString ExternalStorage::markedIdentifier() const
{
    QFile file(QString::fromStdString((m_folder / kMarkerName).string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An identity is a UUID; anything longer is not a marker of ours.
    return QString::fromLatin1(file.read(64)).trimmed();
}

Status ExternalStorage::writeMarker()
{
    TOLVAN_TRY(makePrivateFolder(m_folder));
    const QByteArray text = m_storeIdentifier.toLatin1() + '\n';
    return writeFileAtomically(m_folder / kMarkerName, text.constData(), static_cast<std::size_t>(text.size()));
}

bool ExternalStorage::exists(const QString& hash) const
{
    std::error_code error;
    return isValidHash(hash) && std::filesystem::is_regular_file(pathFor(hash), error);
}

Status ExternalStorage::collectGarbage(SqliteConnection& database)
{
    std::error_code error;
    if (!std::filesystem::is_directory(m_folder, error))
        return {};
    std::set<QString> referenced;
    {
        std::lock_guard lock(database.mutex());
        auto statement = database.prepare("SELECT hash FROM _external WHERE refs > 0");
        TOLVAN_TRY(statement);
        TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) { referenced.insert(row.text(0)); }));
    }
    std::vector<std::filesystem::path> unreferenced;
    bool holdsReferenced = false;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        const QString name = QString::fromStdString(entry.path().filename().string());
        if (name == QLatin1String(kMarkerName))
            continue;
        // Leftover temporary files of interrupted writes go too.
        if (referenced.contains(name))
            holdsReferenced = true;
        else if (!m_pins->isPinned(name))
            unreferenced.push_back(entry.path());
    }
    if (error)
        return objectStoreError(ObjectStoreErrorCode::Io, "cannot list the external storage folder: " + error.message());
    const QString marked = markedIdentifier();
    if (marked.isEmpty() && (holdsReferenced || unreferenced.empty())) {
        TOLVAN_TRY(writeMarker());
    } else if (marked != m_storeIdentifier) {
        storeLog().write(LogType::Info, "the external storage folder belongs to another store; "
            + std::to_string(unreferenced.size()) + " files not referenced here are kept");
        return {};
    }
    for (const std::filesystem::path& path : unreferenced)
        std::filesystem::remove(path, error);
    return {};
}

} // namespace Platform::detail
