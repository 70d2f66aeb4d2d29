#pragma once

#include "CloudTestBackends.h"
#include "SyncMachine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace TolvanCore {

using Platform::CloudTesting::Backend;

inline const Backend& backendOf(const Backend& backend) { return backend; }
template<typename Row>
const Backend& backendOf(const std::tuple<Backend, Row>& param)
{
    return std::get<0>(param);
}

// A sync test on a server of its own, of each kind the cloud layer has (the
// same servers its conformance suite runs on). `Param` is the backend, or
// the backend and the test's own row. A server whose programs are not
// installed skips its tests; any other failure to open one fails them.
template<typename Param>
class SyncServerTest : public testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        const Backend& backend = backendOf(this->GetParam());
        if (auto reason = Platform::CloudTesting::skipReason(backend))
            GTEST_SKIP() << *reason;
        ASSERT_TRUE(m_serverFolder.isValid());
        auto opened = backend.open(m_serverFolder.path());
        ASSERT_TRUE(opened) << backend.name << ": " << opened.error().message;
        server = *opened;
    }

    const auto& row() const { return std::get<1>(this->GetParam()); }

    // Runs both sides until neither changes, then compares their dumps.
    void settle(SyncMachine& a, SyncMachine& b)
    {
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(a.sync()) << "round " << round;
            EXPECT_TRUE(b.sync()) << "round " << round;
        }
        EXPECT_EQ(a.dump(), b.dump());
    }

    QTemporaryDir m_serverFolder;
    std::shared_ptr<Platform::CloudTestServer> server;
};

// Every row on every server, named "<row>_<server>".
template<typename Row>
auto rowsOnEveryServer(const std::vector<Row>& rows)
{
    return testing::Combine(testing::ValuesIn(Platform::CloudTesting::kBackends), testing::ValuesIn(rows));
}

template<typename Row>
std::string rowOnServerName(const testing::TestParamInfo<std::tuple<Backend, Row>>& info)
{
    return std::string(std::get<1>(info.param).name) + "_" + std::get<0>(info.param).name;
}

} // namespace TolvanCore
