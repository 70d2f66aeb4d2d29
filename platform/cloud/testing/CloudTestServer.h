#pragma once

#include <Platform/CancelToken.h>
#include <Platform/CloudContainer.h>
#include <Platform/CloudDatabase.h>
#include <Platform/Result.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

// A cloud server as the conformance suite drives it: databases of accounts,
// and the hooks a test needs that no client has. Test-only; used from the
// test's thread.
class CloudTestServer {
public:
    virtual ~CloudTestServer() = default;

    virtual std::shared_ptr<CloudDatabase> database(const QString& account, const QString& device) = 0;
    // A new device, made as the program makes its container for this kind of
    // server; its change notices tell of the other devices' commits.
    virtual std::shared_ptr<CloudContainer> container() = 0;
    // The account that container() logs in to, as database() and
    // deleteZone() name it.
    virtual QString containerAccount() = 0;
    // Whether the change registrations made on container() listen by now: a
    // server's listener may connect on its own time, after the registration
    // returned, and a commit before that is not heard.
    virtual bool containersListen() { return true; }
    // Removes a zone behind the clients' backs, as another device would.
    virtual Status deleteZone(const QString& account, const QString& zone) = 0;
    virtual Result<std::int64_t> assetCount(const QString& account) = 0;
    virtual void setMaximumAssetBytes(qint64 bytes) = 0;
    // How many changes a fetch hands over between two tokens; applies to the
    // databases and containers made before and after.
    virtual void setFetchBatchSize(int changes) = 0;
    // Cancels `token` while the next record write runs inside its transaction.
    virtual void cancelDuringNextWrite(CancelToken token) = 0;
    // Hears the commits that the server announces to other devices.
    virtual void setCommitObserver(
        std::function<void(const QString& account, const QString& zone, const QString& device)> observer)
        = 0;
    // Passes on the announcements on their way (they may travel apart from
    // the request that caused them).
    virtual void deliverNotices() { }
};

} // namespace Platform
