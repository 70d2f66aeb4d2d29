#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace Platform {

class EntityDescription;

// The identity of one stored object: its entity, its primary key and the
// store it lives in. A new object carries a temporary id (unique in the
// process) until its first save gives it a primary key.
//
// A plain value, safe to copy across threads; it is valid as long as the
// model its entity belongs to. Its URI form is
// "x-tolvan://<store uuid>/<Entity>/p<key>"; temporary ids have no URI that
// resolves.
class ObjectID {
public:
    ObjectID() = default;

    static ObjectID permanent(const EntityDescription& entity, std::int64_t key, std::uint32_t storeTag)
    {
        return ObjectID(&entity, key, storeTag, false);
    }
    static ObjectID makeTemporary(const EntityDescription& entity, std::uint32_t storeTag);

    bool isValid() const { return m_entity != nullptr; }
    bool isTemporary() const { return m_temporary; }
    const EntityDescription& entity() const { return *m_entity; }
    const EntityDescription* entityPointer() const { return m_entity; }
    // The primary key; for a temporary id its process-wide sequence number.
    std::int64_t key() const { return m_key; }
    std::uint32_t storeTag() const { return m_storeTag; }
    QString storeIdentifier() const;

    QUrl uriRepresentation() const;
    // "<Entity> p<key>" (or "t<n>"): what logs may show of an object.
    QString description() const;

    // Equal when they name the same row: the same root table, key and store.
    bool operator==(const ObjectID& other) const;
    std::size_t hash() const;

private:
    ObjectID(const EntityDescription* entity, std::int64_t key, std::uint32_t storeTag, bool temporary)
        : m_entity(entity)
        , m_key(key)
        , m_storeTag(storeTag)
        , m_temporary(temporary)
    {
    }

    const EntityDescription* m_entity { nullptr };
    std::int64_t m_key { 0 };
    std::uint32_t m_storeTag { 0 };
    bool m_temporary { false };
};

// Store uuids are interned once per process so that ids stay small values.
std::uint32_t internStoreIdentifier(const QString& uuid);
QString storeIdentifierForTag(std::uint32_t tag);

} // namespace Platform

template<>
struct std::hash<Platform::ObjectID> {
    std::size_t operator()(const Platform::ObjectID& id) const { return id.hash(); }
};
