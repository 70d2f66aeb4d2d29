/*
 * Runs the sync password command with temporary files for its input and output and a fake secret
 * store, then checks the exit code, the printed text and what the store holds. The helper starts
 * from fresh defaults on each call, while the store belongs to the caller, so a second run sees
 * what the first one left. One test covers storing and removing, the other the settings and the
 * store failure that must end in a non-zero code with a reason.
 */
#include <TolvanApp/Postgres/SyncPasswordCommand.h>

#include "FakeSecretStore.h"
#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace Tolvan {
namespace {

// Runs the command with `typed` on standard input; answers the exit code and
// what it printed.
std::pair<int, std::string> run(const QString& server, const std::string& typed, Platform::SecretStore& store)
{
    Platform::UserDefaultsImpl defaults;
    // An empty `server` leaves the setting absent, which is the "no_setting" case, rather than
    // storing an empty string.
    if (!server.isEmpty())
        defaults.set("sync-server", server);
    std::FILE* input = std::tmpfile();
    std::FILE* output = std::tmpfile();
    std::fputs(typed.c_str(), input);
    // Writing left the position at the end; without going back the command would read end of file
    // at once. The output is rewound below for the same reason.
    std::rewind(input);
    const int code = runSyncPasswordCommand(defaults, store, input, output);
    std::rewind(output);
    std::string printed;
    // Kept as int, since EOF lies outside the range of byte values and would be lost in a char.
    for (int character = std::fgetc(output); character != EOF; character = std::fgetc(output))
        printed.push_back(char(character));
    std::fclose(input);
    std::fclose(output);
    return { code, printed };
}

const QString kServer = QStringLiteral("postgresql://db.example:6543/sync?user=alice&sslrootcert=/ca.crt");

TEST(SyncPasswordCommand, StoresTheTypedLineUnderTheServerAndUserAndEmptyRemovesIt)
{
    Platform::FakeSecretStore store;
    auto [code, printed] = run(kServer, "s3cret words\nignored second line\n", store);
    EXPECT_EQ(code, 0);
    // The key is the URI without its query part, plus the value of `user`. Only the first line is
    // stored, without its line break.
    EXPECT_EQ(*store.syncPassword("postgresql://db.example:6543/sync", "alice"), QStringLiteral("s3cret words"));
    EXPECT_EQ(printed.find("s3cret"), std::string::npos) << "the password is never printed";

    std::tie(code, printed) = run(kServer, "\n", store);
    EXPECT_EQ(code, 0);
    // The dereference takes off the outer result; what remains is empty when no password is
    // stored.
    EXPECT_EQ(*store.syncPassword("postgresql://db.example:6543/sync", "alice"), std::nullopt);
    EXPECT_NE(printed.find("removed"), std::string::npos);
}

TEST(SyncPasswordCommand, RefusesWhereNoPasswordBelongsAndSaysWhy)
{
    struct Case {
        const char* name;
        QString server;
        // A fragment the printed message must contain, not the whole message.
        const char* says;
    };
    const Case cases[] = {
        { "no_setting", {}, "names no PostgreSQL server" },
        { "embedded_server", "file:///tmp/cloud.sqlite", "names no PostgreSQL server" },
        { "refused_uri", "postgresql://db.example/sync?user=alice&sslmode=require", "refused" },
        { "certificate_login", "postgresql://db.example/sync?user=alice&sslcert=/c&sslkey=/k", "certificate" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Platform::FakeSecretStore store;
        auto [code, printed] = run(item.server, "s3cret\n", store);
        EXPECT_NE(code, 0);
        EXPECT_NE(printed.find(item.says), std::string::npos) << printed;
    }

    Platform::FakeSecretStore unavailable;
    unavailable.setUnavailable(true);
    auto [code, printed] = run(kServer, "s3cret\n", unavailable);
    EXPECT_NE(code, 0) << "a keyring failure is never reported as success";
    EXPECT_NE(printed.find("keyring"), std::string::npos);
}

} // namespace
} // namespace Tolvan
