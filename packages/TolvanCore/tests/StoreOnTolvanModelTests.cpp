/*
 * Runs the persistent stack with the real model on a database file in a temporary folder, and
 * checks default fetch orders, entity names, saving, deleting, rollback and undo. withStack()
 * replaces the undo manager and the search service, opens the stack, runs the test body and drains
 * the main queue before the stack goes. A second call in the same test opens the same file again,
 * which shows what was really stored. The undo test reads through a separate context, so it sees
 * the store and not the view's unsaved state.
 */
#include <TolvanCore/Application.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/SnippetList.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>

#include "MainLoop.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace TolvanCore {
namespace {

using Platform::SortDescriptor;
using Platform::SortOrder;
using TolvanDI::DI;
using testing::ElementsAre;

// TextSnippet takes the newest-first order of items, and both kinds of list take the order by
// position. Application has no default order, so its request carries neither a sort nor a
// predicate and its results come in no promised order.
TEST(TolvanModelFetchRequestTest, KindsInheritTheirParentsOrder)
{
    EXPECT_THAT(Fetchable<TextSnippet>::fetchRequest().sortDescriptors,
        ElementsAre(SortDescriptor { "timestamp", SortOrder::Descending }));
    EXPECT_THAT(Fetchable<Pinboard>::fetchRequest().sortDescriptors,
        ElementsAre(SortDescriptor { "displayOrder", SortOrder::Ascending }));
    EXPECT_THAT(Fetchable<PasteboardHistory>::fetchRequest().sortDescriptors,
        ElementsAre(SortDescriptor { "displayOrder", SortOrder::Ascending }));
    const auto plain = Fetchable<Application>::fetchRequest();
    EXPECT_TRUE(plain.sortDescriptors.empty());
    EXPECT_FALSE(plain.predicate.has_value());
}

// Two things must agree: the name the fetch code uses and the class's own constant. The lookup in
// the model then catches a name that both share but the model does not know.
template<typename T>
void expectNamedAfterItsClass(const Platform::ManagedObjectModel& model)
{
    EXPECT_EQ(Fetchable<T>::entityName(), T::kEntityName);
    EXPECT_NE(model.entity(Fetchable<T>::entityName()), nullptr) << T::kEntityName;
}

TEST(TolvanModelFetchRequestTest, EveryEntityIsNamedAfterItsClass)
{
    const auto model = makeTolvanModel();
    expectNamedAfterItsClass<Snippet>(*model);
    expectNamedAfterItsClass<TextSnippet>(*model);
    expectNamedAfterItsClass<SnippetData>(*model);
    expectNamedAfterItsClass<SnippetList>(*model);
    expectNamedAfterItsClass<Pinboard>(*model);
    expectNamedAfterItsClass<PasteboardHistory>(*model);
    expectNamedAfterItsClass<Application>(*model);
}

// The store's own model in a temp store, with the test's undo manager.
class StoreOnTolvanModelTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // Runs what is still queued on the main queue, so that it does not run during a later test.
    void TearDown() override { Platform::drainMainQueue(); }

    // Opens the stack on the test's file for the length of one body. The mocks are set before the
    // stack is built, so it can pick them up, and the stack is destroyed before they are taken
    // away.
    template<typename Body>
    void withStack(Body&& body)
    {
        DI::withMocks([&] {
            // Hands out the fixture's own undo manager, so a test can call undo() on the same
            // object the stack works with.
            DI::mock(undoManager, [this] { return sharedUndoManager; });
            DI::mock(searchService, [] { return std::make_shared<SearchService>(); });
            PersistentStack stack(makeTolvanModel(), std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
            body(stack);
            // Queued work may still refer to the stack, so it has to run before the stack goes out
            // of scope at the end of this block.
            Platform::drainMainQueue();
        });
    }

    // Inserts without saving. A larger number of seconds means a newer item: 3 gives 1,700,000,003
    // seconds, which comes before 1 and 2 in the newest-first order.
    static TextSnippet* insertText(Platform::ManagedObjectContext& context, const char* title, int seconds)
    {
        auto* snippet = context.insertNewObject<TextSnippet>(TextSnippet::kEntityName);
        snippet->setTitle(QString::fromLatin1(title));
        snippet->setTimestamp(Platform::Timestamp(std::chrono::seconds(1'700'000'000 + seconds)));
        return snippet;
    }

    // Items without a title appear as empty strings, so the result keeps the same length and order
    // as the input.
    static std::vector<QString> titles(const std::vector<Snippet*>& snippets)
    {
        std::vector<QString> result;
        for (const Snippet* snippet : snippets)
            result.push_back(snippet->title().value_or(QString()));
        return result;
    }

    QTemporaryDir folder;
    std::shared_ptr<Platform::UndoManager> sharedUndoManager = std::make_shared<Platform::UndoManager>();
};

TEST_F(StoreOnTolvanModelTest, InsertSaveFetchCountDeleteAndRollBack)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        auto* pinboard = view.insertNewObject<Pinboard>(Pinboard::kEntityName);
        pinboard->setName(QStringLiteral("Work"));
        // Inserted as old, new, middle, an order that matches neither the expected one by time nor
        // the one by title, so insertion order cannot pass for sorting.
        for (const auto& [title, seconds] : { std::pair { "old", 1 }, std::pair { "new", 3 }, std::pair { "middle", 2 } })
            insertText(view, title, seconds)->addToList(*pinboard);
        // The newest item of all, and on no list: it must be missing from the pinboard's items but
        // come first in an unfiltered fetch.
        TextSnippet* loose = insertText(view, "loose", 4);
        auto* data = view.insertNewObject<SnippetData>(SnippetData::kEntityName);
        loose->setData(data);
        ASSERT_TRUE(saveIfNeeded(view));

        // Matches an item when at least one of its lists is this pinboard, since an item can be on
        // several.
        const auto onPinboard = Platform::Predicate::any("lists", Platform::ComparisonOperator::Equal, pinboard->objectID());
        EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view, { .predicate = onPinboard })), ElementsAre("new", "middle", "old"));
        // A sort key given by the caller replaces the default order, here with ascending titles.
        EXPECT_THAT(titles(Fetchable<Snippet>::fetch(view, { .predicate = onPinboard, .sort = std::string("title") })),
            ElementsAre("middle", "new", "old"));
        EXPECT_EQ(Fetchable<TextSnippet>::count(view), 4u);
        Snippet* newest = Fetchable<Snippet>::fetchFirst(view);
        ASSERT_NE(newest, nullptr);
        EXPECT_EQ(newest->title(), "loose");

        // An item owns its content record; a pinboard does not own its items.
        view.deleteObject(*loose);
        view.deleteObject(*pinboard);
        ASSERT_TRUE(saveIfNeeded(view));
        // Only the loose item had a record, and it was never deleted directly, so zero shows that
        // it went with its item.
        EXPECT_EQ(Fetchable<SnippetData>::count(view), 0u);
        EXPECT_EQ(Fetchable<Pinboard>::count(view), 0u);
        const auto left = Fetchable<Snippet>::fetch(view);
        EXPECT_THAT(titles(left), ElementsAre("new", "middle", "old"));
        // Deleting the pinboard must also remove it from its items, or they would still point at a
        // list that is gone.
        EXPECT_TRUE(left.front()->lists().empty());

        left.front()->setTitle(QStringLiteral("renamed"));
        insertText(view, "unsaved", 9);
        view.rollback();
        EXPECT_FALSE(view.hasChanges());
        // The object fetched earlier stays usable after the rollback and shows the stored title
        // again, while the unsaved insertion no longer counts.
        EXPECT_EQ(left.front()->title(), "new");
        EXPECT_EQ(Fetchable<Snippet>::count(view), 3u);
    });
    // A new stack on the same file sees only what was saved: neither the rename nor the item that
    // was rolled back.
    withStack([&](PersistentStack& stack) {
        EXPECT_THAT(titles(Fetchable<Snippet>::fetch(stack.container().viewContext())), ElementsAre("new", "middle", "old"));
    });
}

TEST_F(StoreOnTolvanModelTest, UndoAndRedoOfARenameAreStoredAtOnce)
{
    withStack([&](PersistentStack& stack) {
        Platform::ManagedObjectContext& view = stack.container().viewContext();
        auto* pinboard = view.insertNewObject<Pinboard>(Pinboard::kEntityName);
        pinboard->setName(QStringLiteral("Before"));
        ASSERT_TRUE(saveIfNeeded(view));
        // Forgets the insertion and the first naming, so that the single undo below takes back the
        // rename and nothing before it.
        sharedUndoManager->removeAllActions();

        // One user action: the rename, saved, then the loop turns.
        pinboard->setName(QStringLiteral("After"));
        ASSERT_TRUE(saveIfNeeded(view));
        Platform::drainMainQueue();

        auto made = stack.container().newBackgroundContext("check");
        ASSERT_TRUE(made);
        Platform::ManagedObjectContext& check = **made;
        // Returns the name as the store has it now, or an empty string when there is no pinboard.
        // The text is copied out inside performAndWait, so no object of the background context is
        // used outside it.
        auto storedName = [&] {
            QString name;
            check.performAndWait([&] {
                // Drops the objects loaded by the previous call; otherwise the pinboard already
                // registered here could still show its earlier name.
                check.reset();
                if (Pinboard* stored = Fetchable<Pinboard>::fetchFirst(check))
                    name = stored->name();
            });
            return name;
        };
        EXPECT_EQ(storedName(), "After");
        sharedUndoManager->undo();
        // Nothing here saves after undo(), so a view without changes and the old name in the store
        // mean that the undo was saved as part of the call.
        EXPECT_FALSE(view.hasChanges());
        EXPECT_EQ(storedName(), "Before");
        sharedUndoManager->redo();
        EXPECT_FALSE(view.hasChanges());
        EXPECT_EQ(storedName(), "After");
    });
}

} // namespace
} // namespace TolvanCore
