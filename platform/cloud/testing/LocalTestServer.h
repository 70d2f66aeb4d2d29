#pragma once

#include "CloudTestServer.h"

#include <Platform/LocalCloudServer.h>

#include <memory>

namespace Platform {

// The embedded server (file or memory) as the shared server tests drive it.
// Its containers are the program's own (LocalCloudContainer) without the
// session bus; their notices come straight from this process's commits,
// which is what the bus would carry. Test-only; used from the test's thread.
class LocalTestServer final : public CloudTestServer {
public:
    explicit LocalTestServer(std::shared_ptr<LocalCloudServer> server);

    // CloudTestServer
    std::shared_ptr<CloudDatabase> database(const QString& account, const QString& device) override;
    std::shared_ptr<CloudContainer> container() override;
    QString containerAccount() override;
    Status deleteZone(const QString& account, const QString& zone) override;
    Result<std::int64_t> assetCount(const QString& account) override;
    void setMaximumAssetBytes(qint64 bytes) override;
    void setFetchBatchSize(int changes) override;
    void cancelDuringNextWrite(CancelToken token) override;
    void setCommitObserver(
        std::function<void(const QString& account, const QString& zone, const QString& device)> observer) override;

private:
    std::shared_ptr<LocalCloudServer> m_server;
};

} // namespace Platform
