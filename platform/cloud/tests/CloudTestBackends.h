/*
 * Lets one set of tests run against several servers through the CloudTestServer interface. Each
 * entry of kBackends pairs a name with a function that opens a server in a folder of the caller's
 * choice, and errors from opening come back as a Result. The embedded server needs LocalTestServer
 * as an adapter, which local puts around it, while the PostgreSQL one already fits the interface.
 */
#pragma once

#include "CloudTestServer.h"
#include "postgres/PostgresTestServer.h"
#include <Platform/LocalCloudServer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Platform::CloudTesting {

// The embedded server (file or memory) as the conformance suite drives it.
class LocalTestServer final : public CloudTestServer {
public:
    explicit LocalTestServer(std::shared_ptr<LocalCloudServer> server)
        : m_server(std::move(server))
    {
    }

    // CloudTestServer
    std::shared_ptr<CloudDatabase> database(const QString& account, const QString& device) override
    {
        return m_server->database(account, device);
    }
    Status deleteZone(const QString& account, const QString& zone) override
    {
        return m_server->deleteZone(account, zone);
    }
    Result<std::int64_t> assetCount(const QString& account) override { return m_server->assetCount(account); }
    void setMaximumAssetBytes(qint64 bytes) override
    {
        // Starts from the current limits, so that only the asset size changes and the others keep
        // their values.
        LocalCloudLimits limits = m_server->limits();
        limits.maximumAssetBytes = bytes;
        m_server->setLimits(limits);
    }
    void cancelDuringNextWrite(CancelToken token) override
    {
        // The server reads its clock inside the write, after the transaction began.
        m_server->setClock([token] {
            token.cancel();
            return CloudTimestamp { 1 };
        });
    }
    void setCommitObserver(
        std::function<void(const QString& account, const QString& zone, const QString& device)> observer) override
    {
        m_server->setCommitObserver(std::move(observer));
    }

private:
    std::shared_ptr<LocalCloudServer> m_server;
};

// Every server the conformance suite runs against.
struct Backend {
    const char* name;
    std::function<Result<std::shared_ptr<CloudTestServer>>(const QString& folder)> open;
};

inline std::string uniqueMemoryName()
{
    // One counter serves the whole process, giving conformance-0, conformance-1 and so on, so that
    // servers opened by different tests do not meet under one name. It is atomic, so concurrent
    // callers get different numbers as well.
    static std::atomic<int> counter { 0 };
    return "conformance-" + std::to_string(counter++);
}

inline Result<std::shared_ptr<CloudTestServer>> local(Result<std::shared_ptr<LocalCloudServer>> opened)
{
    // A failed open returns its error from here, so the dereference below has a server to wrap.
    TOLVAN_TRY(opened);
    return std::shared_ptr<CloudTestServer>(std::make_shared<LocalTestServer>(*opened));
}

inline const Backend kBackends[] = {
    { "memory",
        [](const QString& folder) {
            return local(
                LocalCloudServer::openMemory(QString::fromStdString(uniqueMemoryName()), folder + "/assets"));
        } },
    { "file",
        [](const QString& folder) {
            // The database gets a subfolder of its own, apart from the assets. Opening twice with
            // the same folder names the same file.
            return local(LocalCloudServer::openFile(folder + "/server/cloud.sqlite", folder + "/assets"));
        } },
    { "postgres",
        [](const QString& folder) -> Result<std::shared_ptr<CloudTestServer>> {
            auto opened = PostgresTestServer::open(folder + "/assets");
            TOLVAN_TRY(opened);
            return std::shared_ptr<CloudTestServer>(std::move(*opened));
        } },
};

inline const Backend& backendNamed(std::string_view name)
{
    for (const auto& backend : kBackends) {
        if (name == backend.name)
            return backend;
    }
    std::abort();
}

// Becomes part of the test's name, so the names in kBackends must be unique and hold just letters,
// digits and underscores, as gtest demands.
inline std::string backendName(const testing::TestParamInfo<Backend>& info) { return info.param.name; }

} // namespace Platform::CloudTesting
