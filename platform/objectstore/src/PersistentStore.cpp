#include <Platform/PersistentStore.h>

#include "StoreCore.h"

#include <Platform/ObjectID.h>

#include <limits>

namespace Platform {

PersistentStore::PersistentStore(std::shared_ptr<detail::StoreCore> core)
    : m_core(std::move(core))
{
}

PersistentStore::~PersistentStore() = default;

const QString& PersistentStore::identifier() const
{
    return m_core->identifier;
}

const ManagedObjectModel& PersistentStore::model() const
{
    return *m_core->model;
}

std::shared_ptr<const ManagedObjectModel> PersistentStore::sharedModel() const
{
    return m_core->model;
}

bool PersistentStore::isInMemory() const
{
    return m_core->isInMemory();
}

const std::filesystem::path& PersistentStore::path() const
{
    return m_core->path;
}

std::filesystem::path PersistentStore::externalStorageFolder() const
{
    return m_core->external ? m_core->external->folder() : std::filesystem::path();
}

std::optional<ObjectID> PersistentStore::objectIDForURI(const QUrl& uri) const
{
    return objectIDForURI(QString::fromUtf8(uri.toEncoded()));
}

std::optional<ObjectID> PersistentStore::objectIDForURI(const QString& uri) const
{
    // Read by hand, not through a URL parser that would normalize: the text
    // must be exactly the form uriRepresentation() writes.
    const QString prefix = QStringLiteral("x-tolvan://") + m_core->identifier + QLatin1Char('/');
    if (!uri.startsWith(prefix))
        return std::nullopt;
    const QString rest = uri.mid(prefix.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return std::nullopt;
    const std::string entityName = rest.left(slash).toStdString();
    const QString key = rest.mid(slash + 1);
    const EntityDescription* entity = m_core->model->entity(entityName);
    if (!entity || key.size() < 2 || key.front() != QLatin1Char('p'))
        return std::nullopt;
    const QString digits = key.mid(1);
    if (digits.size() > 19 || digits.front() == QLatin1Char('0'))
        return std::nullopt;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return ObjectID::permanent(*entity, value, m_core->tag);
}

} // namespace Platform
