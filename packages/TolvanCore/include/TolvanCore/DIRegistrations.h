#pragma once

#include <TolvanDI/DI.h>

#include <memory>

namespace Platform {
class ManagedObjectContext;
class UndoManager;
} // namespace Platform

namespace TolvanCore {

class PersistentStack;
class SearchService;

// The core package's registrations.

// The one undo manager of the process, grouping by main-loop turn; installed
// on the view context. First resolved on the main thread.
std::shared_ptr<Platform::UndoManager> undoManager(const TolvanDI::DI&);

// The one persistent stack, opened at the configured `storeURL` on its first
// resolution, which must come on the main thread after the shell has set
// `coreConfiguration()`.
std::shared_ptr<PersistentStack> persistentStack(const TolvanDI::DI&);

// The view context of the `persistentStack` stack, which it shares ownership
// of: the same context on every resolution, usable on the main thread.
std::shared_ptr<Platform::ManagedObjectContext> managedObjectContext(const TolvanDI::DI&);

// The one search service.
std::shared_ptr<SearchService> searchService(const TolvanDI::DI&);

} // namespace TolvanCore
