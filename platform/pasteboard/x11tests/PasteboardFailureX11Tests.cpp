/*
 * Checks how a reading of the X11 clipboard ends when the program that owns it hangs, is replaced
 * or dies. A reading has two steps, the listing and then the items, and the tests disturb the
 * owner, a child process, before, between or during them. SIGSTOP freezes an owner without ending
 * it, so it keeps its window and the clipboard and the reader meets silence, not a change of
 * owner. After SIGCONT the same offer can be read again.
 */
#include "X11PasteboardTest.h"

#include <MainLoop.h>
#include <PasteboardReading.h>
#include <Platform/PasteboardError.h>

#include <QTimer>

#include <signal.h>

using namespace Platform;

namespace {

// Short, so that tests which wait it out stay quick, yet many times the 10 ms of the ticker below.
constexpr std::chrono::milliseconds kShortTimeout { 300 };

class PasteboardFailureX11Test : public X11PasteboardTest {
protected:
    void SetUp() override
    {
        X11PasteboardTest::SetUp();
        usePasteboard({ kShortTimeout, PasteboardReadLimits::kDefaultMaxTypeBytes });
    }

    static void stop(QProcess& owner) { ::kill(static_cast<pid_t>(owner.processId()), SIGSTOP); }
    static void resume(QProcess& owner) { ::kill(static_cast<pid_t>(owner.processId()), SIGCONT); }
};

// A hung owner fails the reading after the timeout, and the main loop keeps
// turning all the while.
TEST_F(PasteboardFailureX11Test, HungOwnerTimesOutWithoutHoldingTheMainLoop)
{
    QProcess* owner = offerWithXclip(QStringLiteral("UTF8_STRING"), "hung");
    ASSERT_NE(owner, nullptr);
    stop(*owner);

    // At 10 ms a tick, a wait of 300 ms gives about 30 ticks; asking for only 3 leaves room for a
    // busy machine.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    const auto listed = readListingNow(*m_pasteboard);
    ticker.stop();
    // The outer check says that an answer came at all, the inner one that the answer is an error.
    ASSERT_TRUE(listed);
    ASSERT_FALSE(*listed);
    EXPECT_TRUE(hasCode(listed->error(), PasteboardErrorCode::Timeout)) << listed->error().message;
    // A reading that held the loop would let at most one late tick through.
    EXPECT_GE(ticks, 3);

    resume(*owner);
    EXPECT_EQ(content(), (std::vector<SystemPasteboardItem> { { { "public.utf8-plain-text", "hung" } } }));
}

TEST_F(PasteboardFailureX11Test, OwnerHangingAfterTheListingFailsTheItems)
{
    QProcess* owner = offerWithTool({ { "UTF8_STRING", "text" }, { "text/html", "<p>text</p>" } });
    ASSERT_NE(owner, nullptr);
    // Listed while the owner still runs, so the timeout can come only from reading the items.
    const PasteboardListing listed = listing();
    stop(*owner);
    const auto items = readItemsNow(*m_pasteboard, listed);
    ASSERT_TRUE(items);
    ASSERT_FALSE(*items);
    EXPECT_TRUE(hasCode(items->error(), PasteboardErrorCode::Timeout));
    resume(*owner);
}

TEST_F(PasteboardFailureX11Test, OwnerHangingInTheMiddleOfALargeTransferTimesOut)
{
    // 2 MiB in parts of 64 KiB is 32 parts, about 1.6 s at 50 ms each. A single gap stays far
    // below the 300 ms timeout, so only the stop can cause it.
    const QByteArray large = randomBytes(2 * 1024 * 1024);
    // Parts come 50 ms apart, so the owner is surely stopped mid-transfer
    // however busy the machine.
    QProcess* owner = offerWithTool({ { "image/png", large } }, { "--chunk", "65536", "--part-delay", "50" });
    ASSERT_NE(owner, nullptr);
    const PasteboardListing listed = listing();

    std::optional<Result<std::vector<SystemPasteboardItem>>> items;
    m_pasteboard->readItems(listed, [&](Result<std::vector<SystemPasteboardItem>> read) { items.emplace(std::move(read)); });
    // Stop the owner once it has begun sending parts.
    ASSERT_TRUE(runMainLoopUntil([&] { return owner->readAllStandardOutput().contains("served image/png"); }));
    stop(*owner);
    ASSERT_TRUE(runMainLoopUntil([&] { return items.has_value(); }));
    ASSERT_FALSE(*items);
    EXPECT_TRUE(hasCode(items->error(), PasteboardErrorCode::Timeout));

    // The new reading must give the whole image, with nothing left over from the transfer that was
    // broken off.
    resume(*owner);
    EXPECT_EQ(content(), (std::vector<SystemPasteboardItem> { { { "public.png", large } } }));
}

TEST_F(PasteboardFailureX11Test, AnotherCopyBetweenTheStepsFailsTheItems)
{
    offerWithXclip(QStringLiteral("UTF8_STRING"), "first");
    const PasteboardListing listed = listing();
    offerWithXclip(QStringLiteral("UTF8_STRING"), "second");
    const auto items = readItemsNow(*m_pasteboard, listed);
    ASSERT_TRUE(items);
    ASSERT_FALSE(*items);
    EXPECT_TRUE(hasCode(items->error(), PasteboardErrorCode::ContentChanged));
}

TEST_F(PasteboardFailureX11Test, NoOwnerListsNoItems)
{
    QProcess* owner = offerWithXclip(QStringLiteral("UTF8_STRING"), "gone soon");
    ASSERT_NE(owner, nullptr);
    // Taken before the kill, or the change could already be counted and the wait would never end.
    const std::int64_t before = m_pasteboard->changeCount();
    owner->kill();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_pasteboard->changeCount() > before; }));
    EXPECT_TRUE(listing().itemTypes.empty());
}

} // namespace
