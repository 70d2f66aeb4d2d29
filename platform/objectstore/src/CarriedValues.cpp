/*
 * Keeps account of old-store content that passes through a migration step undecoded. Mapped files
 * are found again by the address of their bytes, raw columns by a serial number, and the mutex
 * guards the tables behind both. Values made by carryRaw stay open until takeRaw marks them as
 * stored; lostCount then adds up what is still open and what noteLost recorded.
 */
#include "CarriedValues.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::detail {

CarriedValues::~CarriedValues()
{
    // Byte arrays from mapExternal point straight into these mappings, so none of them may be read
    // after this.
    for (const auto& [data, mapping] : m_mappings)
        ::munmap(mapping.address, mapping.size);
}

std::optional<QByteArray> CarriedValues::mapExternal(const std::filesystem::path& file, const QString& hash)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_mappedByHash.find(hash); found != m_mappedByHash.end()) {
            const Mapping& mapping = m_mappings.at(found->second);
            return QByteArray::fromRawData(found->second, static_cast<qsizetype>(mapping.size));
        }
    }
    // The file is opened and mapped outside the lock. Two threads may thus map the same hash; both
    // mappings are recorded and unmapped at the end, and later calls get the first.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat info { };
    void* address = MAP_FAILED;
    // An empty file cannot be mapped, so it ends as no value, like a link or a folder. The mapping
    // outlives the descriptor closed below.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        address = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (address == MAP_FAILED)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto* data = static_cast<const char*>(address);
    std::lock_guard lock(m_mutex);
    m_mappings.emplace(data, Mapping { address, size, hash });
    m_mappedByHash.emplace(hash, data);
    // Not owned and never detached by a copy: the bytes stay those of the file.
    return QByteArray::fromRawData(data, static_cast<qsizetype>(size));
}

std::optional<QString> CarriedValues::hashOfMapped(const QByteArray& bytes) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_mappings.find(bytes.constData());
    // A detached copy has another address and a slice another size, so neither passes for the
    // whole file.
    if (found == m_mappings.end() || found->second.size != static_cast<std::size_t>(bytes.size()))
        return std::nullopt;
    return found->second.hash;
}

Value CarriedValues::carryRaw(const AttributeDescription& attribute, QByteArray bytes)
{
    std::lock_guard lock(m_mutex);
    // The serial is the index into m_rawStored, so the count and the vector must grow together.
    auto [entry, isNew] = m_rawByBytes.try_emplace(bytes, m_rawCount);
    if (isNew) {
        ++m_rawCount;
        m_rawStored.emplace_back(&attribute, false);
    }
    return Value::transformed(RawColumn { std::move(bytes), entry->second });
}

const CarriedValues::RawColumn* CarriedValues::takeRaw(const Value& value)
{
    const TransformedValue* transformed = value.transformed();
    const RawColumn* raw = transformed ? transformed->as<RawColumn>() : nullptr;
    if (!raw)
        return nullptr;
    std::lock_guard lock(m_mutex);
    if (raw->serial >= 0 && raw->serial < m_rawCount)
        m_rawStored[static_cast<std::size_t>(raw->serial)].second = true;
    // Points into the object the value shares, so it is valid only while a copy of that value
    // lives.
    return raw;
}

void CarriedValues::noteLost(const AttributeDescription& attribute)
{
    std::lock_guard lock(m_mutex);
    m_lost.push_back(&attribute);
}

int CarriedValues::lostCount(const std::function<bool(const AttributeDescription&)>& kept) const
{
    // `kept` runs under the mutex and must not call back into this object. With one matching lost
    // value and three matching raw ones, one of them stored, the answer is 1 + 2 = 3.
    std::lock_guard lock(m_mutex);
    const auto lostHere = std::count_if(m_lost.begin(), m_lost.end(), [&](const AttributeDescription* attribute) {
        return kept(*attribute);
    });
    const auto notStored = std::count_if(m_rawStored.begin(), m_rawStored.end(), [&](const auto& entry) {
        return !entry.second && kept(*entry.first);
    });
    return static_cast<int>(lostHere + notStored);
}

} // namespace Platform::detail
