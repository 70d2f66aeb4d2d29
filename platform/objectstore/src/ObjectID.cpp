/*
 * Maps store identifiers to small integer tags shared by the whole process, and gives object ids
 * their temporary keys, text forms, equality and hash. Of its store an id carries only the tag;
 * the identifier is looked up under a mutex when it is asked for. Ids compare by root entity, so
 * one made with a sub-entity can equal one made with the root.
 */
#include <Platform/ObjectID.h>

#include <Platform/EntityDescription.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

struct StoreIdentifiers {
    std::mutex mutex;
    std::vector<QString> uuids { QString() }; // tag 0: no store
};

StoreIdentifiers& storeIdentifiers()
{
    static StoreIdentifiers identifiers;
    return identifiers;
}

// One counter serves every entity and store. A permanent id with the same number stays distinct
// through its temporary flag.
std::atomic<std::int64_t> g_nextTemporaryKey { 1 };

} // namespace

// The search starts at index 1, so tag 0 is never returned. The first identifier gets 1, the next
// 2, a repeat its old tag. Entries are never removed, so a tag stays valid while the process runs.
std::uint32_t internStoreIdentifier(const QString& uuid)
{
    auto& identifiers = storeIdentifiers();
    std::lock_guard lock(identifiers.mutex);
    for (std::size_t index = 1; index < identifiers.uuids.size(); ++index) {
        if (identifiers.uuids[index] == uuid)
            return static_cast<std::uint32_t>(index);
    }
    identifiers.uuids.push_back(uuid);
    return static_cast<std::uint32_t>(identifiers.uuids.size() - 1);
}

QString storeIdentifierForTag(std::uint32_t tag)
{
    auto& identifiers = storeIdentifiers();
    std::lock_guard lock(identifiers.mutex);
    return tag < identifiers.uuids.size() ? identifiers.uuids[tag] : QString();
}

ObjectID ObjectID::makeTemporary(const EntityDescription& entity, std::uint32_t storeTag)
{
    return ObjectID(&entity, g_nextTemporaryKey.fetch_add(1), storeTag, true);
}

QString ObjectID::storeIdentifier() const
{
    return storeIdentifierForTag(m_storeTag);
}

QUrl ObjectID::uriRepresentation() const
{
    if (!m_entity)
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("x-tolvan"));
    url.setHost(storeIdentifier());
    url.setPath(QStringLiteral("/%1/%2%3")
                    .arg(QString::fromStdString(m_entity->name()), m_temporary ? QStringLiteral("t") : QStringLiteral("p"))
                    .arg(m_key));
    return url;
}

QString ObjectID::description() const
{
    if (!m_entity)
        return QStringLiteral("<no object>");
    return QStringLiteral("%1 %2%3")
        .arg(QString::fromStdString(m_entity->name()), m_temporary ? QStringLiteral("t") : QStringLiteral("p"))
        .arg(m_key);
}

bool ObjectID::operator==(const ObjectID& other) const
{
    // Without an entity on either side, key, tag and flag are ignored.
    if (!m_entity || !other.m_entity)
        return m_entity == other.m_entity;
    return m_key == other.m_key && m_temporary == other.m_temporary && m_storeTag == other.m_storeTag
        && &m_entity->root() == &other.m_entity->root();
}

std::size_t ObjectID::hash() const
{
    // Equality compares roots, so the root is hashed rather than the entity.
    const auto* root = m_entity ? &m_entity->root() : nullptr;
    std::size_t seed = std::hash<const void*>()(root);
    seed ^= std::hash<std::int64_t>()(m_key) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= (static_cast<std::size_t>(m_storeTag) << 1) ^ (m_temporary ? 0x5bd1e995ULL : 0);
    return seed;
}

} // namespace Platform
