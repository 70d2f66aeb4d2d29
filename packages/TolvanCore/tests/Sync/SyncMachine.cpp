/*
 * Runs one sync profile inside a test: it opens a store file in a temporary folder, wraps the
 * server's container for faults and builds a manager on both. Tests edit through the view context,
 * then call save() or sync(), which turn the main loop until the manager is idle. Items are
 * matched between profiles by their content bytes, since object pointers belong to one store. The
 * manager refers to the store, so it has to go first whenever the store is replaced.
 */
#include "SyncMachine.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/TolvanModel.h>

#include "MainLoop.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace TolvanCore {

// One map for the whole process, shared by all machines and not cleared here. Copying the same
// text again overwrites its entry.
std::map<QString, QByteArray>& copiedContents()
{
    static std::map<QString, QByteArray> contents;
    return contents;
}

SyncMachine::SyncMachine(Platform::CloudTestServer& server, int maxPerRequest)
    : m_server(&server)
    , m_maxPerRequest(maxPerRequest)
{
    start();
}

SyncMachine::~SyncMachine() { manager.reset(); }

void SyncMachine::start()
{
    // The file name is fixed within the profile's folder, so a restart opens what the last manager
    // left on disk.
    auto opened = Platform::PersistentContainer::open(makeTolvanModel(),
        std::filesystem::path(folder.path().toStdString()) / "Tolvan.db");
    EXPECT_TRUE(opened) << opened.error().message;
    store = std::move(*opened);
    auto container = m_server->container();
    EXPECT_TRUE(container) << "the server made no container";
    cloud = std::make_shared<Platform::FaultInjectingCloudContainer>(container);
    manager = std::make_unique<SyncManagerImpl>(*store, cloud, retries);
    // Set before sync is switched on, so that the first run already keeps to the limit.
    manager->setMaximumRecordsPerRequest(m_maxPerRequest);
    manager->setEnabled(true);
}

// Objects fetched before this call belong to the old store and must be looked up again. Faults set
// on the old wrapper go with it, since start() makes a new one.
void SyncMachine::restart(Platform::CloudTestServer* server)
{
    if (server)
        m_server = server;
    manager.reset();
    store.reset();
    // Work already queued on the main loop runs out before the new store and manager exist.
    Platform::drainMainQueue();
    start();
}

Platform::Status SyncMachine::sync()
{
    std::optional<Platform::Status> outcome;
    manager->sync([&](Platform::Status status) { outcome = status; });
    // Waits for both, as the answer alone does not mean that the manager has finished. If 30
    // seconds pass without an answer, the result is an InternalError.
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return outcome.has_value() && manager->isIdle(); },
        std::chrono::seconds(30)));
    Platform::drainMainQueue();
    return outcome.value_or(Platform::Error { Platform::CloudErrorCode::InternalError, "no answer" });
}

// Does not report how the run ended; a test that cares has to look at the manager's status or call
// sync().
void SyncMachine::save()
{
    ASSERT_TRUE(view().save());
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return manager->isIdle(); }));
    Platform::drainMainQueue();
}

// Leaves the item unsaved in the view context, so several copies can go into one save.
TextSnippet* SyncMachine::copy(const QString& text)
{
    auto history = fetchOrCreatePasteboardHistory(view());
    EXPECT_TRUE(history);
    TextSnippet* item = TextSnippet::make(text, view());
    item->setTimestamp(Platform::toTimestamp(std::chrono::system_clock::now()));
    item->addToList(**history);
    copiedContents()[text] = contentOf(item);
    return item;
}

// A pinboard made here is unsaved too, and uses its identifier as its name.
Pinboard* SyncMachine::board(const QString& identifier)
{
    for (auto* one : all<Pinboard>("Pinboard"))
        if (one->identifier() == identifier)
            return one;
    auto* made = view().insertNewObject<Pinboard>(Pinboard::kEntityName);
    made->setIdentifier(identifier);
    made->setName(identifier);
    return made;
}

// A null item and an item without data both give empty bytes, so the result cannot tell them
// apart.
QByteArray SyncMachine::contentOf(Snippet* item)
{
    return item && item->data() ? item->data()->rawPasteboardItems().value_or(QByteArray()) : QByteArray();
}

TextSnippet* SyncMachine::find(const QByteArray& content)
{
    for (auto* one : all<TextSnippet>("TextSnippet"))
        if (contentOf(one) == content)
            return one;
    return nullptr;
}

// Two dumps are equal when both sides hold the same state, whatever order the rows were fetched
// in. Items with the same content share a key and collapse into one row, so duplicates show only
// in a separate count.
std::map<std::string, std::string> SyncMachine::dump()
{
    std::map<std::string, std::string> rows;
    for (auto* one : all<TextSnippet>("TextSnippet")) {
        QStringList lists;
        for (auto* list : one->objects("lists"))
            lists << list->stringValue("identifier").value_or("?");
        // Sorted because two stores may return the same lists in a different order.
        lists.sort();
        const QByteArray content = contentOf(one);
        const QString application = one->sourceApplication() ? one->sourceApplication()->bundleIdentifier() : "-";
        // An untitled item on lists "a" and "b" with order 0 and no application reads "-|a,b|0|-".
        rows["item " + Sync::itemRecordName("TextSnippet", content).left(12).toStdString()] = (one->title().value_or("-") + "|" + lists.join(',')
            + "|" + QString::number(one->displayOrderInPinboard()) + "|" + application).toStdString();
    }
    for (auto* application : all<Application>("Application"))
        rows["application " + application->bundleIdentifier().toStdString()] = application->name().toStdString();
    for (auto* board : all<Pinboard>("Pinboard"))
        rows["board " + board->identifier().toStdString()] = (board->name() + "|"
            + QString::number(board->color().rgba()) + "|" + QString::number(board->displayOrder())).toStdString();
    return rows;
}

std::size_t SyncMachine::waitingCount()
{
    Platform::FetchRequest request("PendingReference");
    auto found = view().fetch(request);
    EXPECT_TRUE(found);
    return found ? found->size() : 0;
}

// Sorted, so a test can compare the result with a fixed list. A list without an identifier shows
// as "?".
QStringList SyncMachine::listsOf(Snippet* item)
{
    QStringList names;
    for (auto* list : item->objects("lists"))
        names << list->stringValue("identifier").value_or("?");
    names.sort();
    return names;
}

} // namespace TolvanCore
