#include <TolvanCore/ColorsMigrator.h>

#include <TolvanCore/Application.h>

#include "RepositoryTestStore.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace TolvanCore {
namespace {

class ColorsMigratorTest : public RepositoryTesting::RepositoryTest {
protected:
    Pinboard* pinboardStoredAs(std::uint64_t packed)
    {
        Pinboard* board = pinboard("board");
        board->setValue("color", static_cast<qint64>(packed));
        return board;
    }

    Application* applicationStoredAs(const char* bundleIdentifier, std::uint64_t packed)
    {
        auto* application = view().insertNewObject<Application>(Application::kEntityName);
        application->setBundleIdentifier(QString::fromLatin1(bundleIdentifier));
        application->setName(QStringLiteral("Some application"));
        application->setValue("color", static_cast<qint64>(packed));
        return application;
    }

    // Saved, and the undo stack emptied, as a store is found at launch.
    void storeAsFoundAtLaunch()
    {
        ASSERT_TRUE(saveIfNeeded(view()));
        Platform::drainMainQueue();
        undoManager().removeAllActions();
    }

    static std::uint64_t storedColor(const Platform::ManagedObject& object)
    {
        return static_cast<std::uint64_t>(object.integerValue("color").value_or(-1));
    }

    // How many saves one pass makes.
    int savesDuringMigration()
    {
        int saves = 0;
        auto observation = view().observeDidSave([&](const Platform::DidSaveNotice&) { ++saves; });
        ColorsMigrator::migrateIfNeeded();
        return saves;
    }
};

struct PinboardCase {
    const char* name;
    std::uint64_t stored;
    std::uint64_t expected;
};

class ColorsMigratorPinboardTest : public ColorsMigratorTest, public testing::WithParamInterface<PinboardCase> {};

TEST_P(ColorsMigratorPinboardTest, MovesOnlyOldPaletteColoursToTheirCurrentOnes)
{
    withStore([&] {
        Pinboard* board = pinboardStoredAs(GetParam().stored);
        storeAsFoundAtLaunch();

        ColorsMigrator::migrateIfNeeded();

        EXPECT_EQ(storedColor(*board), GetParam().expected);
        EXPECT_FALSE(view().hasChanges()) << "the pass saves what it changed";
    });
}

const PinboardCase kPinboardCases[] = {
    { "old_red", 0xFFFF625C, 0xFFF0554D },
    { "old_orange", 0xFFFFAA47, 0xFFFA9214 },
    { "old_yellow", 0xFFFFD64B, 0xFFFAB700 },
    { "old_green", 0xFF83E163, 0xFF52CC64 },
    { "old_blue", 0xFF4EBDFA, 0xFF62A9F5 },
    { "old_purple", 0xFFD68FE7, 0xFFB663E0 },
    { "old_grey", 0xFFA4A4A7, 0xFF8F8F93 },
    { "plain_rgb_old_red_reads_opaque", 0x00FF625C, 0xFFF0554D },
    { "current_red_stays", 0xFFF0554D, 0xFFF0554D },
    { "pink_has_no_old_counterpart", 0xFFFA506F, 0xFFFA506F },
    { "translucent_old_red_is_another_colour", 0x80FF625C, 0x80FF625C },
    { "colour_of_the_users_own", 0xFF123456, 0xFF123456 },
};

INSTANTIATE_TEST_SUITE_P(Cases, ColorsMigratorPinboardTest, testing::ValuesIn(kPinboardCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ColorsMigratorTest, GivesKnownApplicationsTheirTableColourAndLeavesOthers)
{
    withStore([&] {
        Application* drifted = applicationStoredAs("com.google.Chrome", 0xFF123456);
        Application* transparent = applicationStoredAs("com.microsoft.Word", 0x01185ABD);
        Application* unknown = applicationStoredAs("org.example.Unknown", 0xFF123456);
        storeAsFoundAtLaunch();

        ColorsMigrator::migrateIfNeeded();

        EXPECT_EQ(storedColor(*drifted), 0xFF4285F4u);
        EXPECT_EQ(storedColor(*transparent), 0xFF185ABDu) << "table colours are opaque";
        EXPECT_EQ(storedColor(*unknown), 0xFF123456u);
        EXPECT_EQ(storedCount("Application"), 3u);
        EXPECT_FALSE(view().hasChanges());
    });
}

TEST_F(ColorsMigratorTest, AStoreAlreadyInLineIsNeitherChangedNorSaved)
{
    withStore([&] {
        Application* known = applicationStoredAs("com.google.Chrome", 0xFF4285F4);
        // Plain RGB reads as the same opaque colour: equal, so not rewritten.
        Application* plainRgb = applicationStoredAs("com.microsoft.Word", 0x185ABD);
        Pinboard* board = pinboardStoredAs(0xFFF0554D);
        storeAsFoundAtLaunch();

        EXPECT_EQ(savesDuringMigration(), 0);

        EXPECT_EQ(storedColor(*known), 0xFF4285F4u);
        EXPECT_EQ(storedColor(*plainRgb), 0x185ABDu);
        EXPECT_EQ(storedColor(*board), 0xFFF0554Du);
        EXPECT_FALSE(view().hasChanges());
    });
}

TEST_F(ColorsMigratorTest, ASecondRunFindsNothingToChange)
{
    withStore([&] {
        Pinboard* board = pinboardStoredAs(0xFFFFAA47);
        Application* application = applicationStoredAs("com.apple.Safari", 0xFF000000);
        storeAsFoundAtLaunch();

        EXPECT_EQ(savesDuringMigration(), 1);
        EXPECT_EQ(savesDuringMigration(), 0);

        EXPECT_EQ(storedColor(*board), 0xFFFA9214u);
        EXPECT_EQ(storedColor(*application), 0xFF62A9F5u);
    });
}

TEST_F(ColorsMigratorTest, LeavesNothingToUndoNotEvenTheUsersEarlierActions)
{
    withStore([&] {
        Pinboard* board = pinboardStoredAs(0xFFFF625C);
        storeAsFoundAtLaunch();
        action([&] { board->setName(QStringLiteral("renamed by the user")); });
        ASSERT_TRUE(undoManager().canUndo());

        ColorsMigrator::migrateIfNeeded();
        Platform::drainMainQueue();

        EXPECT_FALSE(undoManager().canUndo());
        EXPECT_FALSE(undoManager().canRedo());
        EXPECT_TRUE(undoManager().isUndoRegistrationEnabled());
        EXPECT_EQ(storedColor(*board), 0xFFF0554Du);
        EXPECT_EQ(board->name(), QStringLiteral("renamed by the user"));
        EXPECT_FALSE(view().hasChanges()) << "the user's change is saved with the pass";
    });
}

} // namespace
} // namespace TolvanCore
