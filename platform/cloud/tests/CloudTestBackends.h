#pragma once

#include <Platform/LocalCloudServer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace Platform::CloudTesting {

// Every server the conformance suite runs against.
struct Backend {
    const char* name;
    std::function<Result<std::shared_ptr<LocalCloudServer>>(const QString& folder)> open;
};

inline std::string uniqueMemoryName()
{
    static std::atomic<int> counter { 0 };
    return "conformance-" + std::to_string(counter++);
}

inline const Backend kBackends[] = {
    { "memory",
        [](const QString& folder) {
            return LocalCloudServer::openMemory(QString::fromStdString(uniqueMemoryName()), folder + "/assets");
        } },
    { "file",
        [](const QString& folder) {
            return LocalCloudServer::openFile(folder + "/server/cloud.sqlite", folder + "/assets");
        } },
};

inline std::string backendName(const testing::TestParamInfo<Backend>& info) { return info.param.name; }

} // namespace Platform::CloudTesting
