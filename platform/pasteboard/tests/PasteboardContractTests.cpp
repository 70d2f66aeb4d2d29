/*
 * Runs one set of tests against two pasteboards, each made by a factory in kSubjects, and checks
 * counting, listing, reading items and what happens when content changes in between. A test
 * usually writes, takes a listing, narrows its itemTypes to what it wants and reads the items with
 * it. That listing carries the change count and a readingId, and the pasteboard refuses it once
 * either is outdated. Two more tests stand apart: one for changes made directly through
 * QClipboard, one for use from another thread.
 */
#include <InMemoryPasteboard.h>
#include <MainLoop.h>
#include <PasteboardPrinters.h>
#include <PasteboardReading.h>
#include <Platform/PasteboardError.h>
#include <Platform/PasteboardImpl.h>

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace Platform;

namespace {

// Code tested against the in-memory pasteboard must meet the same answers
// from the real one, so both are held to these tests. Here the real one runs
// on Qt's in-process clipboard (offscreen); the X11 tests hold it to the
// same answers against other programs.
struct Subject {
    // Also becomes the suffix of the test name, where GoogleTest accepts only ASCII letters,
    // digits and underscores.
    const char* name;
    // Called once per test, so a test starts with a pasteboard object of its own and may destroy
    // it.
    std::function<std::unique_ptr<Pasteboard>()> make;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const Subject& subject, std::ostream* out) { *out << subject.name; }

const Subject kSubjects[] = {
    { "in_memory", [] { return std::make_unique<InMemoryPasteboard>(); } },
    { "qclipboard", [] { return std::make_unique<PasteboardImpl>(); } },
};

const std::vector<SystemPasteboardItem> kText { { { "public.utf8-plain-text", "héllo" }, { "public.html", "<b>héllo</b>" },
    { "app.tolvan.Tolvan", "" } } };

// True only if an answer came and it is an error with this code. A reading that never completed
// gives false, as does one that succeeded.
bool failedWith(const std::optional<Result<PasteboardListing>>& result, PasteboardErrorCode code)
{
    return result && !*result && hasCode(result->error(), code);
}

bool failedWith(const std::optional<Result<std::vector<SystemPasteboardItem>>>& result, PasteboardErrorCode code)
{
    return result && !*result && hasCode(result->error(), code);
}

class PasteboardContractTest : public testing::TestWithParam<Subject> {
protected:
    void SetUp() override { m_pasteboard = GetParam().make(); }

    // Returns a value, so it cannot use the ASSERT macros, which need a void function. It records
    // the failure and goes on with an empty listing, which is why tests that index itemTypes
    // assert its size first.
    PasteboardListing listing()
    {
        auto result = readListingNow(*m_pasteboard);
        if (!result || !*result) {
            ADD_FAILURE() << "no listing";
            return {};
        }
        return **result;
    }

    std::unique_ptr<Pasteboard> m_pasteboard;
};

TEST_P(PasteboardContractTest, WritingAndClearingEachRaiseTheCountOnce)
{
    // Counts are compared with this starting value, since the contract fixes no first number.
    const std::int64_t start = m_pasteboard->changeCount();
    EXPECT_EQ(m_pasteboard->writeItems(kText), start + 1);
    EXPECT_EQ(m_pasteboard->changeCount(), start + 1);
    EXPECT_EQ(m_pasteboard->clearContents(), start + 2);
    EXPECT_EQ(m_pasteboard->writeItems({}), start + 3);
    // Lets work queued by the three changes run before the last look, so that a change counted a
    // second time by a late notification would show up as more than start + 3.
    drainMainQueue();
    EXPECT_EQ(m_pasteboard->changeCount(), start + 3);
}

TEST_P(PasteboardContractTest, ReadingCompletesLaterOnTheMainQueue)
{
    m_pasteboard->writeItems(kText);
    bool listed = false;
    m_pasteboard->readListing([&](Result<PasteboardListing>) { listed = true; });
    // The handler must not run inside readListing itself; callers can rely on finishing their own
    // statement first.
    EXPECT_FALSE(listed);
    EXPECT_TRUE(runMainLoopUntil([&] { return listed; }));
}

TEST_P(PasteboardContractTest, ReadsBackWhatAnX11ClipboardHolds)
{
    m_pasteboard->writeItems({ { { "public.file-url", "file:///tmp/a" }, { "app.tolvan.Tolvan", "" } },
        { { "public.file-url", "file:///tmp/b" }, { "app.tolvan.Tolvan", "" } } });
    const PasteboardListing listed = listing();
    EXPECT_EQ(listed.changeCount, m_pasteboard->changeCount());
    // The second item loses app.tolvan.Tolvan because the first already carries it, while
    // public.file-url is kept for both: files are the content that still spreads over several
    // items.
    EXPECT_EQ(listed.itemTypes, (std::vector<QStringList> { { "public.file-url", "app.tolvan.Tolvan" }, { "public.file-url" } }));

    const auto items = readItemsNow(*m_pasteboard, listed);
    ASSERT_TRUE(items && *items);
    EXPECT_EQ(**items,
        (std::vector<SystemPasteboardItem> { { { "public.file-url", "file:///tmp/a" }, { "app.tolvan.Tolvan", "" } },
            { { "public.file-url", "file:///tmp/b" } } }));
}

TEST_P(PasteboardContractTest, GivesOnlyTheWantedTypesInTheWantedOrder)
{
    m_pasteboard->writeItems(kText);
    PasteboardListing wanted = listing();
    ASSERT_EQ(wanted.itemTypes.size(), 1u);
    // Reverses the written order of the two texts and adds public.png, which was not written. The
    // result must follow this order and pass over the missing type without an error.
    wanted.itemTypes[0] = { "public.html", "public.utf8-plain-text", "public.png" };
    const auto items = readItemsNow(*m_pasteboard, wanted);
    ASSERT_TRUE(items && *items);
    EXPECT_EQ(**items, (std::vector<SystemPasteboardItem> { { { "public.html", "<b>héllo</b>" }, { "public.utf8-plain-text", "héllo" } } }));

    wanted.itemTypes[0].clear();
    const auto none = readItemsNow(*m_pasteboard, wanted);
    ASSERT_TRUE(none && *none);
    // One wanted item with no types gives one empty item, not an empty vector, so results can be
    // matched to the listing by index.
    EXPECT_EQ(**none, std::vector<SystemPasteboardItem>(1));
}

TEST_P(PasteboardContractTest, GivesOneRenderingOfAPictureBesideItsDrawing)
{
    // The BMP, TIFF and PNG are renderings of one picture, of which one is returned. The SVG is a
    // drawing and the caption is text, so both come back as well.
    m_pasteboard->writeItems({ { { "image/bmp", "bmp" }, { "public.tiff", "" }, { "public.png", "png" },
        { "image/svg+xml", "<svg/>" }, { "public.utf8-plain-text", "caption" } } });
    PasteboardListing wanted = listing();
    ASSERT_EQ(wanted.itemTypes.size(), 1u);
    const auto items = readItemsNow(*m_pasteboard, wanted);
    ASSERT_TRUE(items && *items);
    EXPECT_EQ(**items, (std::vector<SystemPasteboardItem> { { { "public.png", "png" }, { "image/svg+xml", "<svg/>" },
                           { "public.utf8-plain-text", "caption" } } }));

    // Without the PNG, the empty TIFF is no rendering.
    wanted.itemTypes[0].removeAll(QStringLiteral("public.png"));
    const auto withoutPng = readItemsNow(*m_pasteboard, wanted);
    ASSERT_TRUE(withoutPng && *withoutPng);
    EXPECT_EQ(**withoutPng, (std::vector<SystemPasteboardItem> { { { "image/bmp", "bmp" }, { "image/svg+xml", "<svg/>" },
                                { "public.utf8-plain-text", "caption" } } }));
}

TEST_P(PasteboardContractTest, ClearedClipboardListsNoItems)
{
    m_pasteboard->writeItems(kText);
    m_pasteboard->clearContents();
    EXPECT_TRUE(listing().itemTypes.empty());
}

TEST_P(PasteboardContractTest, ListingFailsWhenTheClipboardChangesBeforeItArrives)
{
    std::optional<Result<PasteboardListing>> result;
    m_pasteboard->readListing([&](Result<PasteboardListing> listed) { result.emplace(std::move(listed)); });
    // Changes the content after the listing was asked for but before its handler can run, so the
    // listing would describe content that is gone.
    m_pasteboard->writeItems(kText);
    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(failedWith(result, PasteboardErrorCode::ContentChanged));
}

TEST_P(PasteboardContractTest, ItemsFailWhenTheClipboardChangedSinceTheListing)
{
    m_pasteboard->writeItems(kText);
    const PasteboardListing listed = listing();
    // Writes the very same items again. The reading must still fail, because a change is told by
    // the count and not by comparing content.
    m_pasteboard->writeItems(kText);
    EXPECT_TRUE(failedWith(readItemsNow(*m_pasteboard, listed), PasteboardErrorCode::ContentChanged));
}

TEST_P(PasteboardContractTest, ItemsOfAReplacedListingFail)
{
    m_pasteboard->writeItems(kText);
    const PasteboardListing first = listing();
    // Nothing was written in between, yet the new listing replaces the first one. Only the latest
    // readingId can be used to read items, and an older one fails with the same code as changed
    // content.
    const PasteboardListing second = listing();
    EXPECT_NE(first.readingId, second.readingId);
    EXPECT_TRUE(failedWith(readItemsNow(*m_pasteboard, first), PasteboardErrorCode::ContentChanged));
    const auto items = readItemsNow(*m_pasteboard, second);
    EXPECT_TRUE(items && *items);
}

TEST_P(PasteboardContractTest, HandlersOfADestroyedPasteboardAreNeverCalled)
{
    m_pasteboard->writeItems(kText);
    bool called = false;
    m_pasteboard->readListing([&](Result<PasteboardListing>) { called = true; });
    // The reading is still pending here. Draining afterwards gives a completion left in the queue
    // its chance to run, so a missing cancellation would set the flag.
    m_pasteboard.reset();
    drainMainQueue();
    EXPECT_FALSE(called);
}

INSTANTIATE_TEST_SUITE_P(Subjects, PasteboardContractTest, testing::ValuesIn(kSubjects),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteboardImplTest, CountsChangesMadeThroughQClipboardByOthers)
{
    PasteboardImpl pasteboard;
    const std::int64_t start = pasteboard.changeCount();
    QGuiApplication::clipboard()->setText(QStringLiteral("set elsewhere"));
    // Seen at once, without running the main loop in between.
    EXPECT_EQ(pasteboard.changeCount(), start + 1);
    const auto items = readContentNow(pasteboard);
    ASSERT_TRUE(items && *items);
    ASSERT_EQ((*items)->size(), 1u);
    // Qt offers text set this way as text/plain without a charset, hence public.plain-text and not
    // the UTF-8 type.
    EXPECT_EQ((**items)[0].data("public.plain-text"), QByteArray("set elsewhere"));
}

} // namespace

// Both pasteboards belong to the main thread in every build: a use from
// another thread stops the process naming the function instead of racing.
using PasteboardContractDeathTest = PasteboardContractTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the forking
// away from threads that other tests may start.
TEST_P(PasteboardContractDeathTest, UseOffTheMainThreadStopsTheProcess)
{
    // The thread is created inside the macro's statement, so it exists only in the child process
    // that is expected to die.
    EXPECT_DEATH(std::thread([&] { (void)m_pasteboard->changeCount(); }).join(),
        "changeCount.* must be called on the main thread");
}

// The alias shares the fixture but is a suite of its own by name, so without this second
// instantiation its test would never run.
INSTANTIATE_TEST_SUITE_P(Subjects, PasteboardContractDeathTest, testing::ValuesIn(kSubjects),
    [](const auto& row) { return std::string(row.param.name); });
