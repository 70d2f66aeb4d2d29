#pragma once

#include <TolvanPlatform/Device.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/Result.h>

#include <QString>

#include <optional>
#include <vector>

namespace TolvanCore {

class Snippet;

// The stored record of a machine that captured items; one per machine and
// store, never synchronised. Used only on its context's queue.
class Device final : public Platform::ManagedObject {
public:
    static constexpr const char* kEntityName = "Device";
    static constexpr const char* kUnknownIdentifier = "Unknown";
    static std::optional<Platform::Predicate> defaultPredicate() { return std::nullopt; }
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return {}; }

    QString identifier() const;
    void setIdentifier(const QString& identifier);
    QString name() const;
    void setName(const QString& name);
    // A stored number outside 0 to 2 (never written here) reads as mac.
    TolvanPlatform::Device::Family type() const;
    void setType(TolvanPlatform::Device::Family family);
    std::vector<Snippet*> snippets() const;

    // This machine's record, found by its serial number or created (never
    // cached, so each context finds its own store's). A failing fetch is an
    // error and creates nothing.
    [[nodiscard]] static Platform::Result<Device*> current(Platform::ManagedObjectContext& context,
        const TolvanPlatform::Device& machine = TolvanPlatform::Device::shared());
    static Device* create(TolvanPlatform::Device::Family family, const QString& identifier, const QString& name,
        Platform::ManagedObjectContext& context);
};

} // namespace TolvanCore
