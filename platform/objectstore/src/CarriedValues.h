#pragma once

#include <Platform/AttributeDescription.h>
#include <Platform/Value.h>

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Platform::detail {

// What a migration step carries from the old store to the new one without
// decoding it: external content by reference and stored values the old
// model's codec cannot read.
//
// External content is handed to the step as bytes over a read-only mapping
// of its file, remembered with its hash: copied unchanged, it reaches the new
// store as the same reference without ever being read (so a large store does
// not pass through memory, and a file that no longer matches its hash is kept
// rather than dropped). A policy that reads such bytes reads the file.
//
// A transformable value whose bytes do not decode becomes a transformed value
// holding the raw bytes; copied to an attribute of the same kind it is stored
// as it was. One that no copy took although the new model keeps its
// attribute as it was is counted as lost, and the step fails rather than
// drop it. Where the new model changes the attribute's type, the step's
// policy owns the conversion, fallbacks for unreadable values included.
//
// Thread: safe. Owned by one migration step; it outlives both contexts, and
// its mappings end with it.
class CarriedValues {
public:
    // The raw column of a transformable value that did not decode.
    struct RawColumn {
        QByteArray bytes;
        int serial;
    };

    CarriedValues() = default;
    ~CarriedValues();
    CarriedValues(const CarriedValues&) = delete;
    CarriedValues& operator=(const CarriedValues&) = delete;

    // Bytes over a mapping of `file`; none when it cannot be mapped.
    std::optional<QByteArray> mapExternal(const std::filesystem::path& file, const QString& hash);
    // The hash of mapped bytes handed out here (same data, same size).
    std::optional<QString> hashOfMapped(const QByteArray& bytes) const;

    Value carryRaw(const AttributeDescription& attribute, QByteArray bytes);
    // The raw column inside a value made by carryRaw, noted as stored.
    const RawColumn* takeRaw(const Value& value);
    // A stored value that could be neither read nor carried.
    void noteLost(const AttributeDescription& attribute);
    // Raw values that no copy stored, and values noted as lost, of the
    // attributes `kept` says the new model keeps as they were.
    int lostCount(const std::function<bool(const AttributeDescription&)>& kept) const;

private:
    struct Mapping {
        void* address;
        std::size_t size;
        QString hash;
    };

    mutable std::mutex m_mutex;
    std::unordered_map<const char*, Mapping> m_mappings;
    std::unordered_map<QString, const char*> m_mappedByHash;
    // A row read again (its object was turned back into a fault) gives the
    // same raw value, not another one to account for.
    std::unordered_map<QByteArray, int> m_rawByBytes;
    int m_rawCount { 0 };
    std::vector<const AttributeDescription*> m_lost;
    std::vector<std::pair<const AttributeDescription*, bool>> m_rawStored;
};

} // namespace Platform::detail
