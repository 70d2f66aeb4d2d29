#pragma once

#include <TolvanDI/DI.h>

#include <memory>

namespace Platform {
class ManagedObjectContext;
class Pasteboard;
class UndoManager;
class Workspace;
} // namespace Platform

namespace TolvanCore {

class PasteboardHistory;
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

// The one history list, found or made on the view context of the
// `persistentStack` stack (whose ownership it shares) on first resolution,
// on the main thread. A store that cannot be read is fatal.
std::shared_ptr<PasteboardHistory> pasteboardHistory(const TolvanDI::DI&);

} // namespace TolvanCore

namespace TolvanCore {

class ItemBuilder;
class ItemConfiguration;

// The link-preview switch: one instance, on until the shell copies the
// "link-previews" setting into it.
std::shared_ptr<ItemConfiguration> itemConfiguration(const TolvanDI::DI&);
// The one item builder, working on the view context; first resolved on the
// main thread.
std::shared_ptr<ItemBuilder> itemBuilder(const TolvanDI::DI&);

} // namespace TolvanCore

namespace TolvanCore {

class InitialContentBuilder;
class ListRepository;

// A new list repository on every resolution, working on the view context.
std::shared_ptr<ListRepository> listRepository(const TolvanDI::DI&);
// A new first-run content builder on every resolution, working on the view
// context; used on the main thread.
std::shared_ptr<InitialContentBuilder> initialContentBuilder(const TolvanDI::DI&);

} // namespace TolvanCore

namespace TolvanCore {

class ItemRepository;
class PasteboardHistoryManager;

// The desktop's general clipboard, opened on first resolution on the main
// thread.
std::shared_ptr<Platform::Pasteboard> systemPasteboard(const TolvanDI::DI&);
// The desktop: files, icons, the application in front.
std::shared_ptr<Platform::Workspace> workspace(const TolvanDI::DI&);
// A new item repository on every resolution.
std::shared_ptr<ItemRepository> itemRepository(const TolvanDI::DI&);
// The one history manager, watching `systemPasteboard` with the settings of
// `coreConfiguration()`; made, not started, on first resolution on the main
// thread.
std::shared_ptr<PasteboardHistoryManager> pasteboardHistoryManager(const TolvanDI::DI&);

} // namespace TolvanCore
