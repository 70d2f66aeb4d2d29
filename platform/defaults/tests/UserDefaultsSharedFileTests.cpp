/*
 * Checks how UserDefaultsImpl shares its JSON file with whatever else touches it: edits saved in
 * place or by rename, a second store, symbolic links, and paths that hold a FIFO or a folder. The
 * outside-edit tests first bring store and file into agreement with synchronize, then change the
 * file, let a write or the watcher take the change in, and compare file, store and observers. The
 * fixture lends a temporary folder and a log capture, and parameter tables run one test body over
 * several variants. Tests that rely on the watcher have to run the main loop through waitUntil,
 * since observers are told there.
 */
#include "DefaultsTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <CapturingLogSink.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The defaults file is the user's as much as ours: edited by hand while the
// program runs, linked in by a dotfile manager, or replaced by something that
// is no file at all.

using namespace Platform;
using namespace DefaultsTest;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using Values = std::vector<std::optional<DefaultsValue>>;

class UserDefaultsSharedFileTest : public testing::Test {
protected:
    // The fixture does not create this folder. Tests that place a link, a FIFO or a folder at the
    // path create it first; the others leave it to the store.
    fs::path folder() const { return fs::path(m_temporary.path().toStdString()) / "Tolvan"; }
    fs::path file() const { return folder() / "defaults.json"; }

    // Matches case-sensitively on part of the text, and only among errors of the "UserDefaults"
    // category, so a warning with the same words does not count.
    bool hasErrorLog(std::string_view fragment) const
    {
        for (const auto& entry : m_log.entries()) {
            if (entry.category == "UserDefaults" && entry.type == LogType::Error
                && entry.message.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    // Runs the main loop, where the watcher tells observers, until the
    // condition holds or a generous deadline passes.
    static bool waitUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the clock, so one that already holds returns true without
        // any event being run.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents();
            // Keeps the wait from spinning on a full core between two passes of the loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Removes the folder when the fixture goes. Stores are locals of the test bodies and so end
    // earlier, which lets their last writes still find the folder.
    QTemporaryDir m_temporary;
    CapturingLogSink m_log;
};

// Changes made outside while the store runs ----------------------------------------

// How an editor, a script or a settings tool saves the file.
enum class Save { InPlace, RenameOver };

// The two ways differ in what happens to the inode: rename puts a new one under the old name, so a
// watch tied to the old inode alone would miss the edit and all later ones.
void saveFromOutside(const fs::path& file, const std::string& contents, Save save)
{
    if (save == Save::InPlace) {
        writeFile(file, contents);
        return;
    }
    // Placed beside the target because rename cannot cross file systems; within one, readers find
    // either the old contents or the new, not half of them.
    const fs::path temporary = file.parent_path() / "edit.tmp";
    writeFile(temporary, contents);
    // A failed assertion leaves this helper only; the calling test is marked failed but runs on.
    ASSERT_EQ(std::rename(temporary.c_str(), file.c_str()), 0);
}

struct OutsideEditCase {
    const char* name;
    Save save;
};

// googletest finds this by argument type and prints the row's name in failures instead of the raw
// bytes of the struct.
void PrintTo(const OutsideEditCase& row, std::ostream* os) { *os << row.name; }

class UserDefaultsOutsideEditTest
    : public UserDefaultsSharedFileTest
    , public testing::WithParamInterface<OutsideEditCase> {};

// The store last knew {"counter": 1} when "excluded" appeared in the file. Writing that memory
// back whole would erase the new key, so the write has to merge: counter 2 from here, "excluded"
// from the file.
TEST_P(UserDefaultsOutsideEditTest, AnEditByHandSurvivesTheNextWriteOfAnotherKey)
{
    UserDefaultsImpl defaults(file());
    defaults.set("counter", 1);
    defaults.synchronize();
    const DefaultsValue excluded(QStringList { "org.example.Vault" });

    saveFromOutside(file(), R"({"counter": 1, "excluded": ["org.example.Vault"]})", GetParam().save);
    defaults.set("counter", 2);
    defaults.synchronize();

    // nlohmann turns a braced list into an object when each element is a pair that starts with
    // text. The inner list holds a lone string, so it becomes an array of one.
    EXPECT_EQ(json::parse(readFile(file())), json({ { "counter", 2 }, { "excluded", { "org.example.Vault" } } }));
    EXPECT_EQ(defaults.value("excluded"), excluded);
}

// An edit can come in by two routes, the watcher and the merge during a write. This test provokes
// both and checks that the observer still hears of it once.
TEST_P(UserDefaultsOutsideEditTest, ObserversOfTheEditedKeyAreToldOnceAndOthersNot)
{
    // Held in an optional so that reset() below can end the store in the middle of the test, while
    // the observations and the vectors they fill are still alive.
    std::optional<UserDefaultsImpl> defaults(std::in_place, file());
    defaults->set("counter", 1);
    defaults->set("theme", "dark");
    defaults->synchronize();
    Values excluded;
    Values theme;
    Values marker;
    // An observer first hears the current value, nullopt for a key not yet set, so a count of two
    // means that first report plus one change.
    auto excludedObservation = defaults->observe("excluded", [&](const auto& value) { excluded.push_back(value); });
    auto themeObservation = defaults->observe("theme", [&](const auto& value) { theme.push_back(value); });
    auto markerObservation = defaults->observe("marker", [&](const auto& value) { marker.push_back(value); });

    saveFromOutside(file(), R"({"counter": 1, "theme": "dark", "excluded": ["org.example.Vault"]})", GetParam().save);
    // Whichever comes first, the watcher or the write, tells the observer.
    defaults->set("counter", 2);
    ASSERT_TRUE(waitUntil([&] { return excluded.size() == 2; }));

    // What the other would tell has been posted before two later events:
    // the watcher takes a later edit in after it, and the store's end runs
    // every queued write; then the loop delivers what was posted.
    defaults->synchronize();
    // Repeats counter 2, as just synchronized, and leaves "excluded" as it was, so "marker" is the
    // one key that differs from the store.
    saveFromOutside(file(),
        R"({"counter": 2, "theme": "dark", "excluded": ["org.example.Vault"], "marker": 1})", GetParam().save);
    ASSERT_TRUE(waitUntil([&] { return marker.size() == 2; })) << "the later edit never reached its observer";
    defaults.reset();
    // Delivers what the store posted before it ended. A second report of the same edit would show
    // up here as a third entry in `excluded`.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(excluded, (Values { std::nullopt, DefaultsValue(QStringList { "org.example.Vault" }) }));
    EXPECT_EQ(theme, Values { DefaultsValue("dark") });
}

// Nothing is set after the edit, so no write can merge it in and the new value can come through
// the watcher alone. The synchronize beforehand matters: a still pending 7 would win over the 30
// in the file.
TEST_P(UserDefaultsOutsideEditTest, TheWatcherTakesAnEditInWithoutAnyWrite)
{
    UserDefaultsImpl defaults(file());
    defaults.set("retention", 7);
    defaults.synchronize();
    Values seen;
    auto observation = defaults.observe("retention", [&](const auto& value) { seen.push_back(value); });

    saveFromOutside(file(), R"({"retention": 30})", GetParam().save);

    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; })) << "the edit never reached the observer";
    EXPECT_EQ(seen[1], DefaultsValue(30));
    EXPECT_EQ(defaults.integer("retention"), 30);
}

// The row names become part of the test names, where googletest accepts only letters, digits and
// underscores and requires each to be unique.
INSTANTIATE_TEST_SUITE_P(Saves, UserDefaultsOutsideEditTest,
    testing::Values(OutsideEditCase { "in_place", Save::InPlace }, OutsideEditCase { "rename_over", Save::RenameOver }),
    [](const auto& row) { return std::string(row.param.name); });

// The conflict is settled key by key. For "a" the file says 5 and the pending change says 7, so 7
// is written; "b" has no pending change, so the file's 2 is kept and also becomes readable here.
TEST_F(UserDefaultsSharedFileTest, AKeyChangedHereWinsOverTheFileAndTheFileKeepsTheRest)
{
    UserDefaultsImpl defaults(file());
    defaults.set("a", 1);
    defaults.synchronize();

    writeFile(file(), R"({"a": 5, "b": 2})");
    defaults.set("a", 7);
    defaults.synchronize();

    EXPECT_EQ(json::parse(readFile(file())), json({ { "a", 7 }, { "b", 2 } }));
    EXPECT_EQ(defaults.integer("b"), 2);
}

// The 500 was already saved, so it is no longer a pending change and its absence from the file
// counts as a removal. The read then falls back to the registered 100, which itself is not written
// to the file.
TEST_F(UserDefaultsSharedFileTest, AKeyRemovedFromTheFileIsGoneAfterTheNextWrite)
{
    UserDefaultsImpl defaults(file());
    defaults.registerDefaults({ { "size", 100 } });
    defaults.set("size", 500);
    defaults.set("counter", 1);
    defaults.synchronize();

    writeFile(file(), R"({"counter": 1})");
    defaults.set("counter", 2);
    defaults.synchronize();

    EXPECT_EQ(defaults.integer("size"), 100);
    EXPECT_EQ(json::parse(readFile(file())), json({ { "counter", 2 } }));
}

// The JSON stops inside an array and cannot be merged. Its bytes must survive unchanged in exactly
// one "defaults.json.corrupt-" file, while the new file starts from what the store holds.
TEST_F(UserDefaultsSharedFileTest, AFileBrokenFromOutsideIsMovedAsideBeforeTheNextWrite)
{
    UserDefaultsImpl defaults(file());
    defaults.set("counter", 1);
    defaults.synchronize();
    const std::string broken = R"({"counter": 1, "excluded": [)";

    writeFile(file(), broken);
    defaults.set("counter", 2);
    defaults.synchronize();

    EXPECT_TRUE(hasErrorLog("moved aside")) << testing::PrintToString(m_log.messages());
    std::vector<std::string> aside;
    for (const auto& name : fileNames(folder())) {
        if (name.starts_with("defaults.json.corrupt-"))
            aside.push_back(readFile(folder() / name));
    }
    EXPECT_EQ(aside, std::vector<std::string> { broken });
    EXPECT_EQ(json::parse(readFile(file())), json({ { "counter", 2 } }));
}

// The third write is the telling one: `first` has not set "b" itself and must pick it up from the
// file, going from {a, b} to {a, b, c}.
TEST_F(UserDefaultsSharedFileTest, TwoStoresOnOneFileKeepEachOthersKeys)
{
    UserDefaultsImpl first(file());
    UserDefaultsImpl second(file());

    // One after the other, as two programs sharing the file would write.
    first.set("a", 1);
    first.synchronize();
    second.set("b", 2);
    second.synchronize();
    first.set("c", 3);
    first.synchronize();

    EXPECT_EQ(json::parse(readFile(file())), json({ { "a", 1 }, { "b", 2 }, { "c", 3 } }));
}

// A symbolic link at the path --------------------------------------------------------

struct LinkCase {
    const char* name;
    // Where the link points, and whether the target exists beforehand.
    const char* linkText;
    bool isTargetPresent;
};

void PrintTo(const LinkCase& row, std::ostream* os) { *os << row.name; }

class UserDefaultsLinkTest
    : public UserDefaultsSharedFileTest
    , public testing::WithParamInterface<LinkCase> {};

// Saving by renaming over the path would swap the link for a plain file and leave the dotfile
// manager's copy stale, so the write has to land on the link's target, existing or not.
TEST_P(UserDefaultsLinkTest, WritesGoThroughTheLinkWhichStaysALink)
{
    const fs::path dotfiles = fs::path(m_temporary.path().toStdString()) / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(folder());
    const fs::path target = dotfiles / "defaults.json";
    if (GetParam().isTargetPresent)
        writeFile(target, R"({"kept": "yes"})");
    const std::string linkText = GetParam().linkText;
    // The text "absolute" is a marker, as the real path is known only at run time; other texts
    // give the relative link. That one resolves from the link's own folder:
    // Tolvan/../dotfiles/defaults.json.
    ASSERT_EQ(::symlink(linkText == "absolute" ? target.c_str() : "../dotfiles/defaults.json", file().c_str()), 0);

    {
        // No synchronize here: the end of the scope destroys the store, which writes the pending
        // key.
        UserDefaultsImpl defaults(file());
        defaults.set("key", 1);
    }

    struct stat info {};
    // lstat describes the link itself, whereas stat would follow it and report the target.
    ASSERT_EQ(::lstat(file().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
    json expected { { "key", 1 } };
    if (GetParam().isTargetPresent)
        expected["kept"] = "yes";
    EXPECT_EQ(json::parse(readFile(target)), expected);
    EXPECT_EQ(permissions(target), 0600u);
    // Any temporary file left next to the target would appear in this listing.
    EXPECT_EQ(fileNames(dotfiles), std::vector<std::string> { "defaults.json" });
    EXPECT_EQ(UserDefaultsImpl(file()).integer("key"), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, UserDefaultsLinkTest,
    testing::Values(LinkCase { "relative", "relative", true }, LinkCase { "absolute", "absolute", true },
        LinkCase { "dangling", "relative", false }),
    [](const auto& row) { return std::string(row.param.name); });

// Editing the target changes nothing in the folder that holds the link, so a watch on that folder
// alone would stay silent.
TEST_F(UserDefaultsSharedFileTest, AnEditOfTheLinkedFileIsSeenByTheWatcher)
{
    const fs::path dotfiles = fs::path(m_temporary.path().toStdString()) / "dotfiles";
    writeFile(dotfiles / "defaults.json", R"({"retention": 7})");
    fs::create_directories(folder());
    ASSERT_EQ(::symlink((dotfiles / "defaults.json").c_str(), file().c_str()), 0);
    UserDefaultsImpl defaults(file());

    writeFile(dotfiles / "defaults.json", R"({"retention": 30})");

    EXPECT_TRUE(waitUntil([&] { return defaults.integer("retention") == 30; }));
}

// Something that is no regular file at the path --------------------------------------

struct NotAFileCase {
    const char* name;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*make)(const fs::path& path);
};

void PrintTo(const NotAFileCase& row, std::ostream* os) { *os << row.name; }

class UserDefaultsNotAFileTest
    : public UserDefaultsSharedFileTest
    , public testing::WithParamInterface<NotAFileCase> {};

// The value set stays readable from memory although it cannot be saved; the failure shows up in
// the log.
TEST_P(UserDefaultsNotAFileTest, StartsEmptyWithoutBlockingAndNeverReplacesIt)
{
    fs::create_directories(folder());
    GetParam().make(file());
    struct stat before {};
    ASSERT_EQ(::lstat(file().c_str(), &before), 0);

    // A FIFO opened for reading the usual way waits here for a writer.
    UserDefaultsImpl defaults(file());
    defaults.set("key", 1);
    defaults.synchronize();

    EXPECT_EQ(defaults.integer("key"), 1);
    EXPECT_TRUE(hasErrorLog("not a regular file")) << testing::PrintToString(m_log.messages());
    EXPECT_TRUE(hasErrorLog("Could not save")) << testing::PrintToString(m_log.messages());
    struct stat after {};
    ASSERT_EQ(::lstat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Compares the kind of file besides the inode, because a file system may give a freed inode
    // number to the next file created.
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    EXPECT_EQ(fileNames(folder()), std::vector<std::string> { "defaults.json" });
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserDefaultsNotAFileTest,
    testing::Values(NotAFileCase { "fifo", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); } },
        NotAFileCase { "link_to_a_fifo",
            [](const fs::path& path) {
                // Made one level above the defaults folder, since the test expects that folder to
                // list "defaults.json" and nothing else.
                const fs::path fifo = path.parent_path().parent_path() / "pipe";
                ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                ASSERT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
            } },
        NotAFileCase { "folder",
            [](const fs::path& path) {
                fs::create_directories(path);
                writeFile(path / "inside", "x");
            } }),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
