#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/FetchedResultsCollection.h>

#include <TolvanDI/Injected.h>

namespace TolvanCore::detail {

std::shared_ptr<Platform::ManagedObjectContext> injectedManagedObjectContext()
{
    TolvanDI::Injected<std::shared_ptr<Platform::ManagedObjectContext>> context { TolvanCore::managedObjectContext };
    return *context;
}

} // namespace TolvanCore::detail
