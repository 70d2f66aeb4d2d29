#include <TolvanCore/Device.h>

#include <TolvanCore/Snippet.h>

#include <Platform/Predicate.h>

namespace TolvanCore {

QString Device::identifier() const { return stringValue("identifier").value_or(QString()); }
void Device::setIdentifier(const QString& identifier) { setValue("identifier", identifier); }
QString Device::name() const { return stringValue("name").value_or(QString()); }
void Device::setName(const QString& name) { setValue("name", name); }

TolvanPlatform::Device::Family Device::type() const
{
    const qint64 raw = integerValue("type").value_or(static_cast<qint64>(TolvanPlatform::Device::Family::mac));
    if (raw < 0 || raw > 2)
        return TolvanPlatform::Device::Family::mac;
    return static_cast<TolvanPlatform::Device::Family>(raw);
}

void Device::setType(TolvanPlatform::Device::Family family) { setValue("type", static_cast<qint64>(family)); }

std::vector<Snippet*> Device::snippets() const
{
    std::vector<Snippet*> result;
    for (ManagedObject* item : objects("snippets")) {
        if (auto* snippet = dynamic_cast<Snippet*>(item))
            result.push_back(snippet);
    }
    return result;
}

Platform::Result<Device*> Device::current(Platform::ManagedObjectContext& context, const TolvanPlatform::Device& machine)
{
    QString serial = machine.serialNumber();
    if (serial.isEmpty())
        serial = QString::fromUtf8(kUnknownIdentifier);
    Platform::FetchRequest request(kEntityName);
    request.predicate = Platform::Key("identifier") == serial;
    request.fetchLimit = 1;
    auto found = context.fetch(request);
    TOLVAN_TRY(found);
    if (!found->empty()) {
        if (auto* device = dynamic_cast<Device*>(found->front()))
            return device;
    }
    return create(TolvanPlatform::Device::Family::mac, serial, machine.modelName(), context);
}

Device* Device::create(TolvanPlatform::Device::Family family, const QString& identifier, const QString& name,
    Platform::ManagedObjectContext& context)
{
    auto* device = context.insertNewObject<Device>(kEntityName);
    device->setType(family);
    device->setIdentifier(identifier);
    device->setName(name);
    return device;
}

} // namespace TolvanCore
