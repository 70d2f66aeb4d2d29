/*
 * Checks what other programs get once this side writes to the X11 clipboard or clears it, and how
 * the change count follows its owners. Content goes out through writeItems or clearContents and is
 * fetched back with xclip, a separate process, target by target. The count tests mix our own
 * writes with outside owners and compare with a starting value, since the count need not begin at
 * zero.
 */
#include "X11PasteboardTest.h"

#include <MainLoop.h>
#include <PasteboardReading.h>

using namespace Platform;

namespace {

class PasteboardWritingX11Test : public X11PasteboardTest {};

TEST_F(PasteboardWritingX11Test, WrittenTextAndImageAreReadableByOtherPrograms)
{
    const QByteArray text = QStringLiteral("Grüße ✓").toUtf8();
    const QByteArray png = pngBytes();
    m_pasteboard->writeItems({ { { "public.utf8-plain-text", text }, { "public.png", png },
        { "org.nspasteboard.source", "org.example.Editor" }, { "app.tolvan.Tolvan", "" } } });

    const auto targets = readWithXclip(QStringLiteral("TARGETS"));
    ASSERT_TRUE(targets);
    const QStringList offered = QString::fromUtf8(*targets).split(u'\n', Qt::SkipEmptyParts);
    for (const char* target : { "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "image/png", "org.nspasteboard.source", "app.tolvan.Tolvan" })
        EXPECT_TRUE(offered.contains(QString::fromUtf8(target))) << target << " not in " << offered.join(u' ').toStdString();

    // One text type is served under several target names with the same bytes.
    EXPECT_EQ(readWithXclip(QStringLiteral("UTF8_STRING")), text);
    EXPECT_EQ(readWithXclip(QStringLiteral("text/plain;charset=utf-8")), text);
    EXPECT_EQ(readWithXclip(QStringLiteral("image/png")), png);
    EXPECT_EQ(readWithXclip(QStringLiteral("org.nspasteboard.source")), QByteArray("org.example.Editor"));
    // An empty value still has to be served: a reading that failed would give no value at all and
    // differ from an empty array.
    EXPECT_EQ(readWithXclip(QStringLiteral("app.tolvan.Tolvan")), QByteArray());
}

TEST_F(PasteboardWritingX11Test, WrittenFilesAreOneUriList)
{
    // Two items become one list. In text/uri-list every line ends with CR LF, the last one too;
    // the GNOME list begins with "copy", uses line feeds and has none at the end.
    m_pasteboard->writeItems({ { { "public.file-url", "file:///tmp/a.txt" }, { "app.tolvan.Tolvan", "" } },
        { { "public.file-url", "file:///tmp/b%20c.png" }, { "app.tolvan.Tolvan", "" } } });
    EXPECT_EQ(readWithXclip(QStringLiteral("text/uri-list")), QByteArray("file:///tmp/a.txt\r\nfile:///tmp/b%20c.png\r\n"));
    EXPECT_EQ(readWithXclip(QStringLiteral("x-special/gnome-copied-files")),
        QByteArray("copy\nfile:///tmp/a.txt\nfile:///tmp/b%20c.png"));
}

TEST_F(PasteboardWritingX11Test, WrittenConcealedContentCarriesThePasswordHint)
{
    // The marker's own value is empty, yet the hint is served as "secret", the word that readers
    // of the hint look for.
    m_pasteboard->writeItems({ { { "public.utf8-plain-text", "pw" }, { "org.nspasteboard.ConcealedType", "" } } });
    EXPECT_EQ(readWithXclip(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
}

TEST_F(PasteboardWritingX11Test, ClearingLeavesOtherProgramsNothing)
{
    // Another program's text comes first, so the checks show that clearing removes foreign content
    // and not just our own.
    offerWithXclip(QStringLiteral("UTF8_STRING"), "copied elsewhere");
    m_pasteboard->clearContents();
    const auto targets = readWithXclip(QStringLiteral("TARGETS"));
    ASSERT_TRUE(targets);
    // The clipboard still has an owner that answers, but just with the targets that serve the
    // protocol and none that carry content.
    EXPECT_EQ(QString::fromUtf8(*targets).split(u'\n', Qt::SkipEmptyParts),
        QStringList({ "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS" }));
    // No value and an empty value both pass, because xclip may fail on a target that is not
    // offered.
    EXPECT_EQ(readWithXclip(QStringLiteral("UTF8_STRING")).value_or(QByteArray()), QByteArray());
    EXPECT_TRUE(listing().itemTypes.empty());
}

// The count rises once per owner change: another program taking the
// clipboard, our writes and clears, and an owner that ends while it holds
// the clipboard. A change counted twice shows at the next exact check.
TEST_F(PasteboardWritingX11Test, CountRisesOncePerOwnerChange)
{
    const std::int64_t start = m_pasteboard->changeCount();
    offerWithXclip(QStringLiteral("UTF8_STRING"), "first");
    EXPECT_EQ(m_pasteboard->changeCount(), start + 1);

    // A write returns the count after its own change; writing again counts too, even though the
    // owner stays the same program.
    EXPECT_EQ(m_pasteboard->writeItems({ { { "public.utf8-plain-text", "ours" } } }), start + 2);
    EXPECT_EQ(m_pasteboard->writeItems({ { { "public.utf8-plain-text", "ours again" } } }), start + 3);

    QProcess* tool = offerWithTool({ { "UTF8_STRING", "second" }, { "text/html", "<i>second</i>" } });
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(m_pasteboard->changeCount(), start + 4);

    // The owner ends while it holds the clipboard.
    tool->kill();
    // The loss is noticed only as the main loop turns. The wait accepts any rise, and the exact
    // check after it catches a double count.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_pasteboard->changeCount() > start + 4; }));
    EXPECT_EQ(m_pasteboard->changeCount(), start + 5);
    EXPECT_TRUE(listing().itemTypes.empty());

    EXPECT_EQ(m_pasteboard->clearContents(), start + 6);
    offerWithXclip(QStringLiteral("UTF8_STRING"), "third");
    EXPECT_EQ(content(), (std::vector<SystemPasteboardItem> { { { "public.utf8-plain-text", "third" } } }));
    // The clear made 6 and the third copy 7, so a write without items counts as a change as well
    // and gives 8.
    EXPECT_EQ(m_pasteboard->writeItems({}), start + 8);
}

TEST_F(PasteboardWritingX11Test, OurOwnContentIsReadAsAnX11ClipboardHoldsIt)
{
    // An X11 clipboard holds one value for each target, so the first item's image is kept and the
    // second item's is lost.
    m_pasteboard->writeItems({ { { "public.png", "one" }, { "app.tolvan.Tolvan", "" } }, { { "public.png", "two" } } });
    EXPECT_EQ(content(), (std::vector<SystemPasteboardItem> { { { "public.png", "one" }, { "app.tolvan.Tolvan", "" } } }));
}

} // namespace
