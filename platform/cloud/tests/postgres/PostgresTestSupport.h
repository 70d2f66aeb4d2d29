#pragma once

#include "postgres/PostgresTestServer.h"

#include <Platform/CloudContainer.h>
#include <Platform/PostgresCloudDatabase.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

namespace Platform::CloudTesting {

inline const QString kMainZone = QStringLiteral("Main");

inline CloudRecord itemRecord(const QString& name, const QString& text)
{
    CloudRecord record("Item", CloudRecordID { name, kMainZone });
    record.set("text", text);
    return record;
}

// The names of the records a fetch from the start delivers, or the error.
inline std::vector<QString> fetchedNames(CloudDatabase& database, std::optional<CloudError>* error = nullptr)
{
    std::vector<QString> names;
    CloudFetchSink sink;
    sink.recordChanged = [&](const CloudRecord& record) { names.push_back(record.recordID().name); };
    auto failed = database.fetchZoneChanges({ { kMainZone, std::nullopt } }, sink, {});
    if (error)
        *error = failed;
    return names;
}

// Runs the event loop until `done` or the guard time passes.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline std::pair<CloudAccountStatus, std::optional<CloudError>> accountStatusOf(CloudContainer& container)
{
    std::promise<std::pair<CloudAccountStatus, std::optional<CloudError>>> answer;
    container.accountStatus([&](CloudAccountStatus status, const std::optional<CloudError>& error) {
        answer.set_value({ status, error });
    });
    return answer.get_future().get();
}

// A test on the shared cluster with a server of its own (fresh roles).
class PostgresTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        if (auto missing = PostgresTestCluster::missingPrograms())
            GTEST_SKIP() << "PostgreSQL server tests skipped: " << missing->toStdString();
        auto opened = PostgresTestServer::open(m_folder.filePath("assets"));
        ASSERT_TRUE(opened) << opened.error().message;
        server = std::move(*opened);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<PostgresTestServer> server;
};

} // namespace Platform::CloudTesting
