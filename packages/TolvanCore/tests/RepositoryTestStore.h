#pragma once

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>
#include <Platform/PersistentStore.h>
#include <Platform/UndoManager.h>

#include "MainLoop.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TolvanCore::RepositoryTesting {

// Names each table row after its `name`.
struct RowName {
    template<typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

// A real stack of the process's model over a store file of its own, put in
// place of the `persistentStack`, `managedObjectContext` and `undoManager`
// registrations for the length of `withStore`, so repositories and the
// history see exactly this store.
class RepositoryTest : public testing::Test {
protected:
    template<typename Body>
    void withStore(Body&& body)
    {
        ASSERT_TRUE(m_folder.isValid());
        TolvanDI::DI::withMocks([&] {
            TolvanDI::DI::mock(TolvanCore::undoManager, [this] { return m_undoManager; });
            TolvanDI::DI::mock(TolvanCore::searchService, [this] { return m_search; });
            m_stack = std::make_shared<PersistentStack>(makeTolvanModel(),
                std::filesystem::path(m_folder.path().toStdString()) / "Tolvan.db");
            TolvanDI::DI::mock(TolvanCore::persistentStack, [this] { return m_stack; });
            TolvanDI::DI::mock(TolvanCore::managedObjectContext, [this] {
                return std::shared_ptr<Platform::ManagedObjectContext>(m_stack, &m_stack->container().viewContext());
            });
            auto history = fetchOrCreatePasteboardHistory(view());
            ASSERT_TRUE(history) << history.error().message;
            m_history = *history;
            // The one history of this store, as the registration would find it.
            TolvanDI::DI::mock(TolvanCore::pasteboardHistory,
                [this] { return std::shared_ptr<PasteboardHistory>(std::shared_ptr<void>(), m_history); });
            body();
            Platform::drainMainQueue();
            m_stack.reset();
        });
    }

    Platform::ManagedObjectContext& view() { return m_stack->container().viewContext(); }
    PasteboardHistory& history() { return *m_history; }
    Platform::UndoManager& undoManager() { return *m_undoManager; }

    TextSnippet* text(const QString& content)
    {
        TextSnippet* item = TextSnippet::make(content, view());
        EXPECT_NE(item, nullptr);
        return item;
    }

    Pinboard* pinboard(const char* name)
    {
        auto* board = view().insertNewObject<Pinboard>(Pinboard::kEntityName);
        board->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        board->setName(QString::fromLatin1(name));
        return board;
    }

    static Platform::Timestamp secondsAgo(qint64 seconds)
    {
        return Platform::toTimestamp(std::chrono::system_clock::now()) - std::chrono::seconds(seconds);
    }

    static bool isStored(const Platform::ManagedObject* object)
    {
        return object->managedObjectContext() && !object->isDeleted();
    }

    static bool isOn(const Snippet* item, const SnippetList& list)
    {
        const std::vector<SnippetList*> lists = item->lists();
        return std::find(lists.begin(), lists.end(), &list) != lists.end();
    }

    // Items in the list's own order (newest first, or by pinboard position).
    std::vector<Snippet*> itemsOf(const SnippetList& list)
    {
        auto fetched = view().fetch(list.snippetsFetchRequest());
        EXPECT_TRUE(fetched);
        std::vector<Snippet*> items;
        for (Platform::ManagedObject* object : fetched ? *fetched : std::vector<Platform::ManagedObject*> {})
            items.push_back(dynamic_cast<Snippet*>(object));
        return items;
    }

    // What the store file holds, through a connection of its own.
    std::size_t storedCount(const char* entity)
    {
        auto background = m_stack->container().newBackgroundContext("check");
        EXPECT_TRUE(background);
        std::size_t count = 0;
        (*background)->performAndWait([&] { count = (*background)->count(Platform::FetchRequest(entity)).valueOr(0); });
        return count;
    }

    // The history's capacity as the store file holds it, through a
    // connection of its own; absent when no history is stored.
    std::optional<qint64> storedCapacity()
    {
        auto background = m_stack->container().newBackgroundContext("check");
        EXPECT_TRUE(background);
        std::optional<qint64> capacity;
        (*background)->performAndWait([&] {
            auto histories = (*background)->fetch(Platform::FetchRequest(PasteboardHistory::kEntityName));
            if (histories && !histories->empty())
                capacity = histories->front()->integerValue("capacity");
        });
        return capacity;
    }

    // Makes every later save that inserts into `table` fail, as a full disk
    // would, through a connection of its own.
    void refuseInserts(const char* table)
    {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(view().store().path().string().c_str(), &database), SQLITE_OK);
        // The search indexer may be writing its progress: wait for it.
        sqlite3_busy_timeout(database, 5000);
        const std::string sql = std::string("CREATE TRIGGER refuse_") + table + " BEFORE INSERT ON " + table
            + " BEGIN SELECT RAISE(ABORT, 'disk full'); END";
        const int status = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(database);
        ASSERT_EQ(status, SQLITE_OK);
    }

    // One user action: the change, then the loop turns and closes its undo group.
    template<typename F>
    void action(F&& change)
    {
        change();
        Platform::drainMainQueue();
    }

private:
    QTemporaryDir m_folder;
    std::shared_ptr<Platform::UndoManager> m_undoManager = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<SearchService> m_search = std::make_shared<SearchService>();
    std::shared_ptr<PersistentStack> m_stack;
    PasteboardHistory* m_history = nullptr;
};

} // namespace TolvanCore::RepositoryTesting
