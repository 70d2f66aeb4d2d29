#include "fixtures/MigrationFixtures.h"

#include <TolvanCore/ModelMigration.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include "MainLoop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace TolvanCore {
namespace {

using namespace MigrationFixtures;

std::size_t countOf(Platform::PersistentContainer& container, const char* entity)
{
    return container.viewContext().count(Platform::FetchRequest(entity)).valueOr(0);
}

class MigrationFixtureTest : public testing::TestWithParam<int> {
protected:
    void TearDown() override { Platform::drainMainQueue(); }

    std::filesystem::path file(const char* name) const { return std::filesystem::path(folder.path().toStdString()) / name; }

    QTemporaryDir folder;
};

// A fixture must still be a store of its own version: an edit of an older
// model that no longer fits the files users have shows up here first.
TEST_P(MigrationFixtureTest, CheckedInFixtureOpensWithItsOwnModelVersion)
{
    const auto store = file("Tolvan.db");
    ASSERT_TRUE(restoreFixture(GetParam(), store));
    auto opened = Platform::PersistentContainer::open(legacyTolvanModel(GetParam()), store);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(countOf(**opened, "Snippet"), 5u);
    // Versions 4 to 6 were carried over from 3, which left the orphans behind.
    EXPECT_EQ(countOf(**opened, "SnippetData"), GetParam() <= 3 ? 6u : 5u);
    if (GetParam() <= 3) {
        EXPECT_EQ(countOf(**opened, "FileReference"), GetParam() <= 2 ? 2u : 1u);
    }
    EXPECT_EQ(countOf(**opened, "Application"), 3u);
}

// The generator's own round trip: what it writes, dumped and applied again,
// is the same store, and one that its model opens.
TEST_P(MigrationFixtureTest, DumpedStoreRestoresToTheSameStore)
{
    const auto written = file("written.db");
    ASSERT_TRUE(writeFixtureStore(GetParam(), written));
    auto dump = dumpStore(written);
    ASSERT_TRUE(dump) << dump.error().message;
    const auto restored = file("restored.db");
    ASSERT_TRUE(restoreStore(*dump, restored));
    auto again = dumpStore(restored);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, *dump);
    auto opened = Platform::PersistentContainer::open(legacyTolvanModel(GetParam()), restored);
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(countOf(**opened, "Snippet"), 5u);
}

INSTANTIATE_TEST_SUITE_P(Versions, MigrationFixtureTest, testing::Values(1, 2, 3, 4, 5, 6),
    [](const auto& row) { return "v" + std::to_string(row.param); });

// Writes the fixture of each older version that has none yet; one that is
// checked in stands for files on users' disks and is rewritten only when
// its file is deleted first. Run by hand:
//   TolvanCore_tests --gtest_also_run_disabled_tests --gtest_filter='MigrationFixtureGenerator.*'
TEST(MigrationFixtureGenerator, DISABLED_WritesTheFixtures)
{
    for (int version = 1; version < kCurrentModelVersion; ++version) {
        if (std::filesystem::exists(fixtureFile(version)))
            continue;
        QTemporaryDir folder;
        const auto store = std::filesystem::path(folder.path().toStdString()) / "Tolvan.db";
        ASSERT_TRUE(writeFixtureStore(version, store));
        auto dump = dumpStore(store);
        ASSERT_TRUE(dump) << dump.error().message;
        std::ofstream(fixtureFile(version), std::ios::trunc) << *dump;
    }
}

} // namespace
} // namespace TolvanCore
