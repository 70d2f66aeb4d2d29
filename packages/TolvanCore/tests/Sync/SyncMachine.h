#pragma once

#include <TolvanCore/Pinboard.h>
#include <TolvanCore/Sync/SyncManagerImpl.h>
#include <TolvanCore/TextSnippet.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "CloudTestServer.h"
#include "FaultInjectingCloudDatabase.h"
#include "ManualScheduler.h"

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TolvanCore {

// The content bytes of each text copied in a test, to find it on either side.
std::map<QString, QByteArray>& copiedContents();

// One profile: a store of its own and a manager talking to a test server
// through the program's container for that server, wrapped in one that
// injects faults; its retries wait on `retries`, which only a test moves.
// Main thread only.
struct SyncMachine {
    QTemporaryDir folder;
    std::unique_ptr<Platform::PersistentContainer> store;
    std::shared_ptr<Platform::FaultInjectingCloudContainer> cloud;
    Platform::FakeClock clock;
    Platform::ManualScheduler retries { clock };
    std::unique_ptr<SyncManagerImpl> manager;

    explicit SyncMachine(Platform::CloudTestServer& server, int maxPerRequest = 400);
    ~SyncMachine();

    // Starts the program again on the same store file: a new manager with
    // sync on, talking to the server (or to `server`, from now on) through a
    // new container.
    void restart(Platform::CloudTestServer* server = nullptr);

    Platform::ManagedObjectContext& view() { return store->viewContext(); }

    // One run, waited for; its outcome.
    Platform::Status sync();
    // Saves the view context and waits for the run the save starts.
    void save();
    TextSnippet* copy(const QString& text);

    template<typename T>
    std::vector<T*> all(const char* entity)
    {
        Platform::FetchRequest request(entity);
        auto found = view().fetch(request);
        std::vector<T*> typed;
        for (auto* object : *found)
            typed.push_back(dynamic_cast<T*>(object));
        return typed;
    }

    // The pinboard of `identifier`, made when there is none.
    Pinboard* board(const QString& identifier);
    static QByteArray contentOf(Snippet* item);
    TextSnippet* find(const QByteArray& content);
    // The synced state in a canonical form: items by content with title
    // and lists, pinboards by identifier with name, colour and order.
    std::map<std::string, std::string> dump();
    // References downloaded before their target, still waiting for it.
    std::size_t waitingCount();
    static QStringList listsOf(Snippet* item);

private:
    void start();

    Platform::CloudTestServer* m_server;
    int m_maxPerRequest;
};

} // namespace TolvanCore
