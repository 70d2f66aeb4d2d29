#pragma once

#include "CloudTestServer.h"
#include "LocalTestServer.h"
#include "postgres/PostgresTestCluster.h"
#include "postgres/PostgresTestServer.h"
#include <Platform/LocalCloudServer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::CloudTesting {

// Every server that the cloud layer's tests and the sync's own run against.
struct Backend {
    const char* name;
    std::function<Result<std::shared_ptr<CloudTestServer>>(const QString& folder)> open;
    // Why the server cannot run on this machine (its programs are not
    // installed), or none. Tests skip with it; any other failure to open
    // fails them.
    std::function<std::optional<QString>()> missing;
};

inline void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

inline std::string uniqueMemoryName()
{
    static std::atomic<int> counter { 0 };
    return "conformance-" + std::to_string(counter++);
}

inline Result<std::shared_ptr<CloudTestServer>> local(Result<std::shared_ptr<LocalCloudServer>> opened)
{
    TOLVAN_TRY(opened);
    return std::shared_ptr<CloudTestServer>(std::make_shared<LocalTestServer>(*opened));
}

inline const Backend kBackends[] = {
    { "Memory",
        [](const QString& folder) {
            return local(
                LocalCloudServer::openMemory(QString::fromStdString(uniqueMemoryName()), folder + "/assets"));
        },
        {} },
    { "EmbeddedFile",
        [](const QString& folder) {
            return local(LocalCloudServer::openFile(folder + "/server/cloud.sqlite", folder + "/assets"));
        },
        {} },
    { "Postgres",
        [](const QString& folder) -> Result<std::shared_ptr<CloudTestServer>> {
            auto opened = PostgresTestServer::open(folder + "/assets");
            TOLVAN_TRY(opened);
            return std::shared_ptr<CloudTestServer>(std::move(*opened));
        },
        &PostgresTestCluster::missingPrograms },
};

inline const Backend& backendNamed(std::string_view name)
{
    for (const auto& backend : kBackends) {
        if (name == backend.name)
            return backend;
    }
    std::abort();
}

inline std::string backendName(const testing::TestParamInfo<Backend>& info) { return info.param.name; }

// Why a test cannot run on the backend's server on this machine, or none:
// the one reason to skip rather than fail.
inline std::optional<std::string> skipReason(const Backend& backend)
{
    const std::optional<QString> missing = backend.missing ? backend.missing() : std::nullopt;
    if (!missing)
        return std::nullopt;
    return std::string(backend.name) + " server tests skipped: " + missing->toStdString();
}

} // namespace Platform::CloudTesting
