/*
 * Checks what the reader asks of a clipboard owner, in which order and within which limits, and
 * how it names the owner's application. Most tests let the offer tool play the owner, read through
 * the fixture's pasteboard and compare the result; some then read the tool's log, where each
 * answered request is a line, to prove that a target was not asked for. The later tests replace
 * the owner in the middle of a transfer, set tight limits, or take away the reader's own window or
 * connection, and then check that the next copy is still read.
 */
#include "X11PasteboardTest.h"

#include <MainLoop.h>
#include <PasteboardReading.h>
#include <Platform/PasteboardError.h>

#include <QFile>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace Platform;

namespace {

using Items = std::vector<SystemPasteboardItem>;

// Compared as a whole list, so an extra request, a repeated one or another order fails the test.
const QStringList kHintTargetOnly { "TARGETS", "x-kde-passwordManagerHint" };

// The requests the offer tool answered, served or refused, in order.
QStringList requested(const QStringList& lines)
{
    QStringList targets;
    for (const QString& line : lines) {
        // Other lines, such as the "ready 0x..." one, are passed over. Everything after the first
        // space is kept: "served text/html" gives "text/html".
        if (line.startsWith(u"served ") || line.startsWith(u"refused "))
            targets.append(line.section(u' ', 1));
    }
    return targets;
}

// ---- The password hint, through the real reader -----------------------------

struct HintRow {
    const char* name;
    QByteArray hint;
    bool withXclip; // else the offer tool, with text beside the hint
    bool isConcealed;
};

// Case, surrounding blanks, a line feed and a trailing NUL must not hide the value "secret". The
// byte count 7 in the NUL row is needed, since a plain literal would end before the NUL.
const HintRow kHintRows[] = {
    { "echo_secret_from_xclip", "secret\n", true, true },
    { "upper_case", "SECRET", false, true },
    { "line_feed", "secret\n", false, true },
    { "trailing_nul", QByteArray("secret\0", 7), false, true },
    { "blanks_around", "  secret \r\n", false, true },
    { "public_keeps_its_own_type", "public", false, false },
};

class PasswordHintX11Test : public X11PasteboardTest, public testing::WithParamInterface<HintRow> {};

TEST_P(PasswordHintX11Test, HintValueDecidesConcealment)
{
    const HintRow& row = GetParam();
    if (row.withXclip)
        ASSERT_NE(offerWithXclip(QStringLiteral("x-kde-passwordManagerHint"), row.hint), nullptr);
    else
        ASSERT_NE(offerWithTool({ { "UTF8_STRING", "hunter2" }, { "x-kde-passwordManagerHint", row.hint } }), nullptr);
    const QStringList types = listing().allTypes();
    // Exactly one of the two names may be listed: a hint that conceals is renamed, so "SECRET"
    // shows only the concealed type, while "public" stays under its own target name.
    EXPECT_EQ(types.contains("org.nspasteboard.ConcealedType"), row.isConcealed) << types.join(u',').toStdString();
    EXPECT_EQ(types.contains("x-kde-passwordManagerHint"), !row.isConcealed);
}

// The row's name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Rows, PasswordHintX11Test, testing::ValuesIn(kHintRows),
    [](const auto& row) { return std::string(row.param.name); });

// ---- What is asked before the decision ---------------------------------------

class PasteboardOwnerX11Test : public X11PasteboardTest {};

// Only TARGETS and the hint are asked for until the caller reads the links:
// content passed over never has its URI lists requested.
TEST_F(PasteboardOwnerX11Test, ListingAsksForTargetsAndHintOnly)
{
    const QByteArray moz = "https://example.com/\nExample";
    QProcess* owner = offerWithTool({ { "UTF8_STRING", "https://example.com/" }, { "text/uri-list", "https://example.com/\r\n" },
        { "text/x-moz-url", moz }, { "x-kde-passwordManagerHint", "secret" } });
    ASSERT_NE(owner, nullptr);
    const PasteboardListing listed = listing();
    // The link targets show only as this flag; no URL type is listed until the links are read.
    EXPECT_TRUE(listed.hasUnreadLinks);
    EXPECT_EQ(listed.itemTypes, (std::vector<QStringList> { { "public.utf8-plain-text", "org.nspasteboard.ConcealedType" } }));

    // Clearing takes the clipboard over, so no later request reaches the tool and its log holds
    // just what the listing asked for.
    m_pasteboard->clearContents();
    EXPECT_EQ(requested(outputLines(*owner)), kHintTargetOnly);
}

TEST_F(PasteboardOwnerX11Test, ReadingTheLinksCompletesTheListing)
{
    QProcess* owner = offerWithTool({ { "UTF8_STRING", "https://example.com/" }, { "text/uri-list", "https://example.com/\r\n" },
        { "text/x-moz-url", "https://example.com/\nExample" } });
    ASSERT_NE(owner, nullptr);
    const PasteboardListing listed = listing();
    ASSERT_TRUE(listed.hasUnreadLinks);
    // Gives a new listing and leaves the first as it was. The items below are read with the new
    // one, since only that names the link types.
    const auto linked = readLinksNow(*m_pasteboard, listed);
    ASSERT_TRUE(linked && *linked);
    EXPECT_FALSE((*linked)->hasUnreadLinks);
    // Two link targets with the same address become one "public.url"; the title on the second line
    // of text/x-moz-url becomes "public.url-name".
    EXPECT_EQ((*linked)->itemTypes,
        (std::vector<QStringList> { { "public.utf8-plain-text", "public.url", "public.url-name" } }));
    const auto items = readItemsNow(*m_pasteboard, **linked);
    ASSERT_TRUE(items && *items);
    EXPECT_EQ(**items, (Items { { { "public.utf8-plain-text", "https://example.com/" }, { "public.url", "https://example.com/" },
                           { "public.url-name", "Example" } } }));
}

// ---- The owner's application -------------------------------------------------

struct OwnerRow {
    const char* name;
    // Passed on as the tool's --owner-window argument.
    const char* ownerWindow;
};

// The window that holds the clipboard differs from row to row, but all rows expect the same
// application and the same classed window.
const OwnerRow kOwnerRows[] = {
    { "classed_window_owns", "self" },
    { "unmapped_child_owns", "child" },
    { "window_with_client_leader_owns", "leader" },
};

class OwnerApplicationX11Test : public X11PasteboardTest, public testing::WithParamInterface<OwnerRow> {
protected:
    void SetUp() override
    {
        X11PasteboardTest::SetUp();
        ASSERT_TRUE(m_applications.isValid());
        QFile desktop(m_applications.filePath(QStringLiteral("vaultapp.desktop")));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        // StartupWMClass matches the second half of the "vault,Vault" given to the tool. The
        // identifier expected later, "vaultapp", is the file's name without its ending.
        desktop.write("[Desktop Entry]\nType=Application\nName=Vault App\nStartupWMClass=Vault\n");
        desktop.close();
        // The resolver looks only in the temporary directory, so the applications installed on the
        // machine cannot change the result. The file is closed before this, so its content is
        // written out by the time anything looks it up.
        usePasteboard({}, std::make_shared<ApplicationResolver>(QStringList { m_applications.path() }, QLocale::c()));
    }

    QTemporaryDir m_applications;
};

// The owner's window is named as the front application would be, walking
// from a toolkit's hidden clipboard window to the window that names the
// program; that window comes with the name, for the workspace to describe.
TEST_P(OwnerApplicationX11Test, NamesTheOwnersApplication)
{
    QProcess* owner = offerWithTool({ { "UTF8_STRING", "x" } }, { "--class", "vault,Vault", "--owner-window", GetParam().ownerWindow });
    ASSERT_NE(owner, nullptr);
    // Waits for a whole line; reading sooner could cut the window's number short.
    ASSERT_TRUE(runMainLoopUntil([&] { return owner->canReadLine(); }));
    const QByteArray ready = owner->readLine().trimmed();
    ASSERT_TRUE(ready.startsWith("ready 0x")) << ready.toStdString();
    bool isNumber = false;
    // The 8 characters of "ready 0x" are skipped and the rest is read as hexadecimal: "ready
    // 0x1a00003" gives 0x1a00003.
    const std::uint32_t classedWindow = ready.mid(8).toUInt(&isNumber, 16);
    ASSERT_TRUE(isNumber) << ready.toStdString();

    const PasteboardListing listed = listing();
    ASSERT_TRUE(listed.ownerApplication.has_value());
    EXPECT_EQ(listed.ownerApplication->bundleIdentifier, "vaultapp");
    EXPECT_EQ(listed.ownerApplication->windowClassName, "Vault");
    // Must be the window that carries the class, also in the rows where another window owns the
    // clipboard.
    EXPECT_EQ(listed.ownerWindow, classedWindow);
}

INSTANTIATE_TEST_SUITE_P(Rows, OwnerApplicationX11Test, testing::ValuesIn(kOwnerRows),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PasteboardOwnerX11Test, OwnerWithoutWindowClassNamesNoApplication)
{
    ASSERT_NE(offerWithXclip(QStringLiteral("UTF8_STRING"), "plain"), nullptr);
    const PasteboardListing listed = listing();
    EXPECT_FALSE(listed.ownerApplication.has_value());
    // With no application found, the window stays 0, which is no valid X11 window.
    EXPECT_EQ(listed.ownerWindow, 0u);
}

// ---- Owner changes during a slow transfer, and the overall limit -----------

// A copy made while an earlier owner trickles a large transfer ends that
// reading at once, and the new copy is read.
TEST_F(PasteboardOwnerX11Test, NewCopyAbandonsATricklingTransfer)
{
    // 4 MiB in parts of 64 KiB is 64 parts, 400 ms apart, so the transfer is still running when
    // the next copy is made.
    QProcess* owner = offerWithTool({ { "image/png", randomBytes(4 * 1024 * 1024) } }, { "--chunk", "65536", "--part-delay", "400" });
    ASSERT_NE(owner, nullptr);
    const PasteboardListing listed = listing();
    std::optional<Result<std::vector<SystemPasteboardItem>>> items;
    m_pasteboard->readItems(listed, [&](Result<std::vector<SystemPasteboardItem>> read) { items.emplace(std::move(read)); });
    // Wait until the tool has answered the request for the image, so the new copy falls within the
    // transfer and not before it.
    ASSERT_TRUE(runMainLoopUntil([&] { return owner->readAllStandardOutput().contains("served image/png"); }));

    ASSERT_NE(offerWithXclip(QStringLiteral("UTF8_STRING"), "newer"), nullptr);
    // The trickle would take 25 s; the reading ends long before.
    ASSERT_TRUE(runMainLoopUntil([&] { return items.has_value(); }));
    ASSERT_FALSE(*items);
    // The code tells the two endings apart: a reading that merely gave up on the slow owner would
    // report Timeout.
    EXPECT_TRUE(hasCode(items->error(), PasteboardErrorCode::ContentChanged)) << items->error().message;
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", "newer" } } }));
}

TEST_F(PasteboardOwnerX11Test, TransferPastTheOverallLimitTimesOutThoughEveryPartIsInTime)
{
    // The timeout bounds the wait for one part, maxStepDuration the whole step. The 32 parts come
    // 200 ms apart, each well within 1 s, but together they need about 6.4 s and so pass 1.5 s.
    PasteboardReadLimits limits;
    limits.timeout = std::chrono::milliseconds(1'000);
    limits.maxStepDuration = std::chrono::milliseconds(1'500);
    usePasteboard(limits);
    QProcess* owner = offerWithTool({ { "image/png", randomBytes(2 * 1024 * 1024) } }, { "--chunk", "65536", "--part-delay", "200" });
    ASSERT_NE(owner, nullptr);
    const auto items = readContentNow(*m_pasteboard);
    ASSERT_TRUE(items);
    ASSERT_FALSE(*items);
    EXPECT_TRUE(hasCode(items->error(), PasteboardErrorCode::Timeout)) << items->error().message;

    // The transfer that was given up must not keep the next copy from being read.
    offerWithXclip(QStringLiteral("UTF8_STRING"), "next");
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", "next" } } }));
}

// ---- Caps of one copy ----------------------------------------------------------

TEST_F(PasteboardOwnerX11Test, TotalCapLeavesOutATypeThatDoesNotFitButKeepsSmallerOnes)
{
    // The 60 KiB of HTML leave 40 KiB of the total. The image, also 60 KiB, is below the cap for
    // one type but no longer fits, while the 5 bytes of text after it still do. So a type that is
    // too large is skipped and does not end the reading.
    PasteboardReadLimits limits;
    limits.maxTypeBytes = 80 * 1024;
    limits.maxTotalBytes = 100 * 1024;
    usePasteboard(limits);
    const QByteArray html(60 * 1024, 'h');
    offerWithTool({ { "text/html", html }, { "image/png", randomBytes(60 * 1024) }, { "UTF8_STRING", "small" } });
    EXPECT_EQ(content(), (Items { { { "public.html", html }, { "public.utf8-plain-text", "small" } } }));
}

TEST_F(PasteboardOwnerX11Test, TargetsPastTheCapAreNotRead)
{
    PasteboardReadLimits limits;
    limits.maxTargets = 3; // the tool lists TARGETS and TIMESTAMP first
    usePasteboard(limits);
    // TARGETS and TIMESTAMP use two of the three places and text/html the last, so the text and
    // the image fall past the cap.
    QProcess* owner = offerWithTool({ { "text/html", "<p>x</p>" }, { "UTF8_STRING", "text" }, { "image/png", pngBytes() } });
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(content(), (Items { { { "public.html", "<p>x</p>" } } }));
    m_pasteboard->clearContents();
    EXPECT_EQ(requested(outputLines(*owner)), QStringList({ "TARGETS", "text/html" }));
}

// The default cap on targets, with the hint after it: the listing still
// finds the hint, and the password is never asked for.
TEST_F(PasteboardOwnerX11Test, PasswordHintPastTheTargetCapStillConceals)
{
    // There are as many fillers as the cap allows targets, so the hint after them lies past it
    // whatever the cap's value.
    Targets targets { { "UTF8_STRING", "hunter2" } };
    for (int index = 0; index < PasteboardReadLimits::kDefaultMaxTargets; ++index)
        targets.emplace_back(QStringLiteral("application/x-tolvan-filler-%1").arg(index), "f");
    targets.emplace_back("x-kde-passwordManagerHint", "secret");
    QProcess* owner = offerWithTool(targets);
    ASSERT_NE(owner, nullptr);
    const QStringList types = listing().allTypes();
    EXPECT_TRUE(types.contains("org.nspasteboard.ConcealedType"));
    EXPECT_FALSE(types.contains("application/x-tolvan-filler-255")); // past the cap with TARGETS and TIMESTAMP

    m_pasteboard->clearContents();
    EXPECT_EQ(requested(outputLines(*owner)), kHintTargetOnly);
}

// ---- Our window or connection taken away ---------------------------------------

// The reader's window, found by its name from another client.
std::optional<xcb_window_t> readerWindow(xcb_connection_t* connection)
{
    // Only direct children of the first screen's root are searched, so the reader's window must be
    // a top-level one.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // XCB hands replies over as malloc'd memory that the caller frees, hence std::free. The
    // children array lies inside the reply and is valid only as long as it.
    std::unique_ptr<xcb_query_tree_reply_t, void (*)(void*)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        // The length counts units of 4 bytes, so 64 allows a name of 256 bytes. A window that
        // vanishes after the tree was read gives no reply and is skipped. The value has no closing
        // NUL, so its length is passed along.
        std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> name(xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, children[index], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr), &std::free);
        if (name && QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())), xcb_get_property_value_length(name.get()))
                == "Tolvan clipboard reader")
            return children[index];
    }
    return std::nullopt;
}

struct LossRow {
    const char* name;
    bool killClient; // xkill ends our connection; else the window is destroyed
};

const LossRow kLossRows[] = { { "window_destroyed_by_another_client", false }, { "connection_killed", true } };

class ReaderLossX11Test : public X11PasteboardTest, public testing::WithParamInterface<LossRow> {};

TEST_P(ReaderLossX11Test, NextCopyIsStillTaken)
{
    offerWithXclip(QStringLiteral("UTF8_STRING"), "before");
    // Shows that the reader works before its window is taken, so a failure at the end is due to
    // the loss.
    ASSERT_EQ(content(), (Items { { { "public.utf8-plain-text", "before" } } }));

    // A second connection, so that the server sees the request as coming from another client.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const std::optional<xcb_window_t> window = readerWindow(other);
    ASSERT_TRUE(window.has_value());
    if (GetParam().killClient) {
        QProcess xkill;
        // Ends the connection of the client that created the window, which here is this process's
        // own reader.
        xkill.start(QStringLiteral("xkill"), { "-id", QString::number(*window) });
        ASSERT_TRUE(xkill.waitForFinished());
        ASSERT_EQ(xkill.exitCode(), 0);
    } else {
        // Any client may destroy any window.
        xcb_generic_error_t* error = xcb_request_check(other, xcb_destroy_window_checked(other, *window));
        // The checked request waits for the server's answer, so the window is gone before the next
        // copy is made.
        EXPECT_EQ(error, nullptr);
        std::free(error);
    }
    xcb_disconnect(other);

    // This copy is made after the loss, so it is seen only if the reader has a working window and
    // connection again.
    offerWithXclip(QStringLiteral("UTF8_STRING"), "after");
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", "after" } } }));
}

INSTANTIATE_TEST_SUITE_P(Rows, ReaderLossX11Test, testing::ValuesIn(kLossRows),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
