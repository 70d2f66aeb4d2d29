#include "PostgresTestSupport.h"

#include "CapturingLogSink.h"
#include <Platform/PostgresCloudContainer.h>

#include <sys/stat.h>

namespace Platform {
namespace {

using namespace CloudTesting;

// What the setting may hold and what it is refused for.
struct UriCase {
    const char* name;
    const char* uri;
    bool accepted;
};

const UriCase kUriCases[] = {
    { "plain", "postgresql://db.example:6543/sync?user=alice", true },
    { "verify_full_named", "postgresql://db.example/sync?user=alice&sslmode=verify-full", true },
    { "client_certificate", "postgresql://db.example/sync?user=alice&sslcert=/c.crt&sslkey=/c.key", true },
    { "password_in_authority", "postgresql://alice:hunter2@db.example/sync?user=alice", false },
    { "password_parameter", "postgresql://db.example/sync?user=alice&password=hunter2", false },
    { "sslmode_require", "postgresql://db.example/sync?user=alice&sslmode=require", false },
    { "sslmode_disable", "postgresql://db.example/sync?user=alice&sslmode=disable", false },
    { "no_user", "postgresql://db.example/sync", false },
    { "no_database", "postgresql://db.example/?user=alice", false },
    { "certificate_without_key", "postgresql://db.example/sync?user=alice&sslcert=/c.crt", false },
    { "unknown_parameter", "postgresql://db.example/sync?user=alice&sslpassword=hunter2", false },
};

class PostgresServerUri : public testing::TestWithParam<UriCase> { };

TEST_P(PostgresServerUri, RefusesWhatMustNotBeInTheSettingAndNeverLogsIt)
{
    const UriCase& uri = GetParam();
    auto parsed = PostgresServerSettings::parse(QString::fromUtf8(uri.uri));
    EXPECT_EQ(bool(parsed), uri.accepted);
    if (parsed) {
        EXPECT_EQ(parsed->rootCertificate, kPostgresSystemRootCertificates) << "the system's CAs when none is named";
        EXPECT_EQ(parsed->identityToken().size(), 64);
    }

    CapturingLogSink log;
    auto container = makeCloudContainer("iCloud.app.tolvan.Tolvan", QString::fromUtf8(uri.uri));
    EXPECT_EQ(container->identityToken().has_value(), uri.accepted);
    for (const auto& message : log.messages()) {
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
        EXPECT_EQ(message.find("db.example"), std::string::npos) << message;
    }
    if (!uri.accepted) {
        EXPECT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(parsed.error().message.find("hunter2"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PostgresServerUri, testing::ValuesIn(kUriCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PostgresServerSettings, IdentityIsTheServerAndTheUserOnly)
{
    auto first = *PostgresServerSettings::parse("postgresql://db.example/sync?user=alice");
    auto otherCa = *PostgresServerSettings::parse("postgresql://db.example:5432/sync?user=alice&sslrootcert=/ca");
    auto otherUser = *PostgresServerSettings::parse("postgresql://db.example/sync?user=bob");
    EXPECT_EQ(first.identityToken(), otherCa.identityToken());
    EXPECT_NE(first.identityToken(), otherUser.identityToken());
}

// How a login goes, seen as the account status sync reads.
struct LoginCase {
    const char* name;
    std::function<void(PostgresServerSettings&)> change;
    std::optional<QString> password; // "right" stands for the role's password
    CloudAccountStatus status;
    std::optional<CloudErrorCode> code;
};

const LoginCase kLoginCases[] = {
    { "right_password", {}, "right", CloudAccountStatus::Available, std::nullopt },
    { "wrong_password", {}, "not-the-password", CloudAccountStatus::NoAccount, CloudErrorCode::NotAuthenticated },
    { "no_keyring_entry", {}, std::nullopt, CloudAccountStatus::NoAccount, CloudErrorCode::NotAuthenticated },
    { "server_certificate_for_another_name", [](auto& settings) { settings.host = "localhost"; }, "right",
        CloudAccountStatus::TemporarilyUnavailable, CloudErrorCode::NetworkFailure },
    { "server_certificate_of_an_unknown_ca",
        [](auto& settings) { settings.rootCertificate = kPostgresSystemRootCertificates; }, "right",
        CloudAccountStatus::TemporarilyUnavailable, CloudErrorCode::NetworkFailure },
    { "nothing_listening", [](auto& settings) { settings.port = 1; }, "right",
        CloudAccountStatus::TemporarilyUnavailable, CloudErrorCode::NetworkUnavailable },
};

class PostgresLogin : public PostgresTest, public testing::WithParamInterface<LoginCase> { };

TEST_P(PostgresLogin, AccountStatusTellsWhyAndNeverShowsThePassword)
{
    const LoginCase& login = GetParam();
    const QString role = *server->role("alice");
    PostgresServerSettings settings = server->cluster().settings(role);
    if (login.change)
        login.change(settings);
    const std::optional<QString> password
        = login.password == QStringLiteral("right") ? std::optional(server->password(role)) : login.password;
    CapturingLogSink log;
    PostgresCloudContainer container(settings, [password] { return password; }, { m_folder.filePath("cache"), {} });

    auto [status, error] = accountStatusOf(container);
    EXPECT_EQ(status, login.status);
    EXPECT_EQ(error ? std::optional(error->code) : std::nullopt, login.code) << (error ? error->message : "");
    auto request = container.privateDatabase()->modifyZones({ kMainZone }, {}, {});
    EXPECT_EQ(request.error ? std::optional(request.error->code) : std::nullopt, login.code);
    const std::string secret = server->password(role).toStdString();
    for (const auto& text : { error ? error->message : std::string(), request.error ? request.error->message : "" })
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    for (const auto& message : log.messages())
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Cases, PostgresLogin, testing::ValuesIn(kLoginCases),
    [](const auto& row) { return std::string(row.param.name); });

// A second machine of alice's without a keyring: a client certificate.
class PostgresCertificateLogin : public PostgresTest {
protected:
    PostgresServerSettings certificateSettings(const QString& role)
    {
        auto files = server->cluster().clientCertificate(role);
        EXPECT_TRUE(files) << files.error().message;
        PostgresServerSettings settings = server->cluster().settings(role);
        settings.host = QStringLiteral("::1"); // the address whose logins are by certificate
        settings.clientCertificate = files->first;
        settings.clientKey = files->second;
        return settings;
    }
};

TEST_F(PostgresCertificateLogin, SecondMachineSyncsWithoutAPassword)
{
    auto first = server->postgresDatabase("alice", "alice-1");
    ASSERT_FALSE(first->modifyZones({ kMainZone }, {}, {}).error);
    ASSERT_FALSE(first->modifyRecords({ itemRecord("from-1", "x") }, {}, {}, {}).error);

    bool asked = false;
    PostgresCloudContainer second(certificateSettings(*server->role("alice")),
        [&asked] {
            asked = true;
            return std::optional<QString>();
        },
        { m_folder.filePath("cache-2"), {} });
    auto [status, error] = accountStatusOf(second);
    EXPECT_EQ(status, CloudAccountStatus::Available) << (error ? error->message : "");
    EXPECT_EQ(fetchedNames(*second.privateDatabase()), (std::vector<QString> { "from-1" }));
    ASSERT_FALSE(second.privateDatabase()->modifyRecords({ itemRecord("from-2", "y") }, {}, {}, {}).error);
    EXPECT_EQ(fetchedNames(*first), (std::vector<QString> { "from-1", "from-2" }));
    EXPECT_FALSE(asked) << "a certificate login never asks the keyring";
}

TEST_F(PostgresCertificateLogin, KeyReadableByOthersIsRefused)
{
    PostgresServerSettings settings = certificateSettings(*server->role("alice"));
    ASSERT_EQ(::chmod(QFile::encodeName(settings.clientKey).constData(), 0644), 0);
    PostgresCloudContainer container(settings, {}, { m_folder.filePath("cache"), {} });
    auto [status, error] = accountStatusOf(container);
    EXPECT_EQ(status, CloudAccountStatus::NoAccount);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, CloudErrorCode::NotAuthenticated);
    EXPECT_NE(error->message.find("0600"), std::string::npos) << "the message says what to fix";
}

} // namespace
} // namespace Platform

namespace Platform {
namespace {

using namespace CloudTesting;

// The server's schema set to another version, and back after the test.
struct OtherSchema {
    const char* name;
    int version;
    const char* whatToDo;
};
const OtherSchema kOtherSchemas[] = {
    { "older_server", PostgresCloudDatabase::kSchemaVersion - 1,
        "upgrade the server with postgres-upgrade-1-to-2.sql" },
    { "newer_server", PostgresCloudDatabase::kSchemaVersion + 1, "update this client" },
};

class PostgresSchemaVersion : public PostgresTest, public testing::WithParamInterface<OtherSchema> {
protected:
    static QString versionFunction(int version)
    {
        return QStringLiteral("CREATE OR REPLACE FUNCTION cloud_api.schema_version() RETURNS integer LANGUAGE sql "
                              "IMMUTABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp AS 'SELECT %1'")
            .arg(version);
    }
    void TearDown() override
    {
        if (server) {
            EXPECT_TRUE(server->cluster().superuser(versionFunction(PostgresCloudDatabase::kSchemaVersion)));
        }
    }
};

TEST_P(PostgresSchemaVersion, AnotherServerSchemaStopsTheClientSayingWhatToDo)
{
    auto database = server->postgresDatabase("alice", "alice-1");
    ASSERT_TRUE(server->cluster().superuser(versionFunction(GetParam().version)));
    auto result = database->modifyZones({ kMainZone }, {}, {});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, CloudErrorCode::IncompatibleVersion);
    const std::string& message = result.error->message;
    EXPECT_NE(message.find("schema " + std::to_string(GetParam().version)), std::string::npos) << message;
    EXPECT_NE(message.find("schema " + std::to_string(PostgresCloudDatabase::kSchemaVersion)), std::string::npos)
        << message;
    EXPECT_NE(message.find(GetParam().whatToDo), std::string::npos) << message;
    auto refused = database->checkAccount();
    ASSERT_TRUE(refused) << "the account check says so too";
    EXPECT_EQ(refused->code, CloudErrorCode::IncompatibleVersion);
}

INSTANTIATE_TEST_SUITE_P(Servers, PostgresSchemaVersion, testing::ValuesIn(kOtherSchemas), rowName<OtherSchema>);

} // namespace
} // namespace Platform
