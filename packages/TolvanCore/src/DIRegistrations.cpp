#include <TolvanCore/DIRegistrations.h>

#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

namespace TolvanCore {

using TolvanDI::DI;

std::shared_ptr<Platform::UndoManager> undoManager(const DI&)
{
    return DI::mainThreadSingleton([] { return std::make_shared<Platform::UndoManager>(); });
}

std::shared_ptr<PersistentStack> persistentStack(const DI&)
{
    return DI::mainThreadSingleton([] { return std::make_shared<PersistentStack>(makeTolvanModel()); });
}

std::shared_ptr<Platform::ManagedObjectContext> managedObjectContext(const DI&)
{
    // Shares the stack's ownership, so the context lives as long as anyone holds it.
    std::shared_ptr<PersistentStack> stack = DI::resolve(persistentStack);
    Platform::ManagedObjectContext& viewContext = stack->container().viewContext();
    return { std::move(stack), &viewContext };
}

std::shared_ptr<SearchService> searchService(const DI&)
{
    return DI::singleton([] { return std::make_shared<SearchService>(); });
}

} // namespace TolvanCore
