#include <TolvanCore/TextSnippet.h>

#include <Platform/LocalCloudServer.h>

#include "LocalTestServer.h"
#include "MainLoop.h"
#include "SyncMachine.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace TolvanCore {
namespace {

using Machine = SyncMachine;

// Each profile is a process of its own: a server object (a connection) of
// its own on the one file.
std::unique_ptr<Platform::LocalTestServer> openServer(const QTemporaryDir& folder)
{
    auto opened = Platform::LocalCloudServer::openFile(folder.filePath("server.sqlite"), folder.filePath("assets"));
    EXPECT_TRUE(opened) << opened.error().message;
    return opened ? std::make_unique<Platform::LocalTestServer>(*opened) : nullptr;
}

// 800 KB of random bytes over the file past its first page, where every
// request reads.
void damage(const QString& path)
{
    QByteArray bytes(800 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(11);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(4096));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The server file is damaged while both profiles are stopped. At their next
// start the file goes aside and a fresh server starts; both upload their
// history to it again (B first, then A, which also holds an item B never
// received), and each item is there once.
TEST(SyncDamagedServerTest, EveryProfileUploadsItsHistoryAgainWithoutDuplicates)
{
    QTemporaryDir folder;
    auto serverOfA = openServer(folder);
    auto serverOfB = openServer(folder);
    ASSERT_TRUE(serverOfA && serverOfB);
    Machine a(*serverOfA);
    Machine b(*serverOfB);
    for (int index = 0; index < 20; ++index)
        a.copy(QString("item %1").arg(index));
    a.save();
    b.copy("from b");
    b.save();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(a.sync());
        ASSERT_TRUE(b.sync());
    }
    const QByteArray onlyOnA = Machine::contentOf(a.copy("only on a"));
    a.save();

    a.manager.reset();
    b.manager.reset();
    a.cloud.reset();
    b.cloud.reset();
    serverOfA.reset();
    serverOfB.reset();
    damage(folder.filePath("server.sqlite"));
    serverOfA = openServer(folder);
    serverOfB = openServer(folder);
    ASSERT_TRUE(serverOfA && serverOfB);
    b.restart(serverOfB.get());
    a.restart(serverOfA.get());

    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(b.sync()) << "round " << round;
        EXPECT_TRUE(a.sync()) << "round " << round;
    }
    EXPECT_EQ(QDir(folder.path()).entryList({ "server.sqlite-damaged-*" }, QDir::Dirs).size(), 1);
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(a.all<TextSnippet>("TextSnippet").size(), 22u);
    EXPECT_EQ(b.all<TextSnippet>("TextSnippet").size(), 22u);
    EXPECT_NE(b.find(onlyOnA), nullptr);
    // Each item once on the server too: a third profile gets exactly them.
    Machine c(*serverOfA);
    EXPECT_TRUE(c.sync());
    EXPECT_EQ(c.dump(), a.dump());
    EXPECT_EQ(c.all<TextSnippet>("TextSnippet").size(), 22u);
}

} // namespace
} // namespace TolvanCore
