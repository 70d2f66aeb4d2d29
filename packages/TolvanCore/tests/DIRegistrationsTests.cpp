#include "StoreTestModel.h"

#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/InitialContentBuilder.h>
#include <TolvanCore/ItemBuilder.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

#include "FakeWorkspace.h"
#include "InMemoryPasteboard.h"
#include "MainLoop.h"

#include <Platform/UserDefaults.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using TolvanDI::DI;

TEST(CoreRegistrationsTest, ViewContextIsTheStacksAndKeepsItAlive)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    DI::withMocks([&] {
        auto stack = std::make_shared<PersistentStack>(StoreTesting::model(),
            std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
        DI::mock(persistentStack, [stack] { return stack; });
        std::weak_ptr<PersistentStack> watch = stack;
        stack.reset();

        auto context = DI::resolve(managedObjectContext);
        EXPECT_EQ(context, DI::resolve(managedObjectContext));
        EXPECT_EQ(context.get(), &DI::resolve(persistentStack)->container().viewContext());
        DI::removeMock(persistentStack);
        EXPECT_FALSE(watch.expired()) << "a held context keeps its stack";
        EXPECT_EQ(context->undoManager(), DI::resolve(undoManager).get());
        EXPECT_TRUE(DI::resolve(searchService)->hasStartedIndexing());
        Platform::drainMainQueue();
    });
}

TEST(CoreRegistrationsTest, UndoManagerAndSearchServiceAreSingletons)
{
    DI::withMocks([] {
        EXPECT_EQ(DI::resolve(undoManager), DI::resolve(undoManager));
        EXPECT_EQ(DI::resolve(searchService), DI::resolve(searchService));
    });
}

// The real registration: the store's own model at the configured location.
TEST(CoreRegistrationsTest, PersistentStackOpensTheConfiguredStoreWithTheStoreModel)
{
    const std::filesystem::path& configured = StoreTesting::configuredStoreFile();
    DI::withMocks([&] {
        auto stack = DI::resolve(persistentStack);
        EXPECT_EQ(stack, DI::resolve(persistentStack));
        Platform::ManagedObjectContext& view = stack->container().viewContext();
        EXPECT_EQ(&view, DI::resolve(managedObjectContext).get());
        EXPECT_NE(view.model().entity("Snippet"), nullptr);
        EXPECT_EQ(view.undoManager(), DI::resolve(undoManager).get());
        EXPECT_TRUE(saveIfNeeded(view));
        Platform::drainMainQueue();
    });
    EXPECT_EQ(StoreTesting::fileMode(configured.parent_path()), 0700);
    EXPECT_EQ(StoreTesting::fileMode(configured), 0600);
}

TEST(CoreRegistrationsTest, RepositoriesAreNewEachTimeAndTheHistoryManagerIsOne)
{
    const auto& defaults = (StoreTesting::configuredStoreFile(), coreConfiguration()[&CoreConfiguration::defaults]);
    DI::withMocks([&] {
        auto clipboard = std::make_shared<Platform::InMemoryPasteboard>(5);
        DI::mock(systemPasteboard, [clipboard]() -> std::shared_ptr<Platform::Pasteboard> { return clipboard; });
        DI::mock(workspace,
            []() -> std::shared_ptr<Platform::Workspace> { return std::make_shared<Platform::FakeWorkspace>(); });

        EXPECT_NE(DI::resolve(itemRepository), DI::resolve(itemRepository));
        EXPECT_NE(DI::resolve(listRepository), DI::resolve(listRepository));
        EXPECT_NE(DI::resolve(initialContentBuilder), DI::resolve(initialContentBuilder));
        EXPECT_EQ(DI::resolve(itemBuilder), DI::resolve(itemBuilder));

        auto manager = DI::resolve(pasteboardHistoryManager);
        EXPECT_EQ(manager, DI::resolve(pasteboardHistoryManager));
        EXPECT_FALSE(manager->isRunning()) << "the shell starts it";
        EXPECT_EQ(defaults->integer(PasteboardHistoryManager::kChangeTokenKey), 5) << "it keeps its count in the configured settings";
        EXPECT_EQ(manager->pasteboard().lastChangeToken(), 5);
        manager.reset();
        Platform::drainMainQueue();
    });
}

} // namespace
} // namespace TolvanCore
