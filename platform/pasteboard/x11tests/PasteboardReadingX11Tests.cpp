/*
 * Checks how the targets an X11 program offers become pasteboard items: which type each target is
 * given, which of several text targets wins, how links and file lists are split up, and that large
 * transfers arrive whole. Each test lets xclip offer a single target, or the offer tool several,
 * and compares the types, their order and their bytes with what is expected. The last test looks
 * at the offer tool itself, since other tests rely on the window class it sets.
 */
#include "X11PasteboardTest.h"

#include <QStringEncoder>

using namespace Platform;

namespace {

using Items = std::vector<SystemPasteboardItem>;

class PasteboardReadingX11Test : public X11PasteboardTest {};

TEST_F(PasteboardReadingX11Test, TextFromXclipIsUtf8PlainText)
{
    // Characters of two and three bytes and a closing line feed, all of which must come through
    // unchanged.
    const QByteArray text = QStringLiteral("Grüße ✓ 東京\n").toUtf8();
    offerWithXclip(QStringLiteral("UTF8_STRING"), text);
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", text } } }));
}

TEST_F(PasteboardReadingX11Test, TextPlainTargetIsPlainText)
{
    // A bare text/plain names no charset, so it keeps a type of its own and is not passed off as
    // UTF-8.
    offerWithXclip(QStringLiteral("text/plain"), "plain");
    EXPECT_EQ(content(), (Items { { { "public.plain-text", "plain" } } }));
}

TEST_F(PasteboardReadingX11Test, ImageFromXclip)
{
    const QByteArray png = pngBytes();
    offerWithXclip(QStringLiteral("image/png"), png);
    EXPECT_EQ(content(), (Items { { { "public.png", png } } }));
}

// Past the size of one request an owner sends the bytes in parts (INCR);
// xclip and the offer tool split at different sizes.
TEST_F(PasteboardReadingX11Test, LargeImagesArriveWhole)
{
    // The 3 extra bytes make the last part an odd, short one, and random content shows a part that
    // is lost, repeated or out of place.
    const QByteArray large = randomBytes(6 * 1024 * 1024 + 3);
    offerWithXclip(QStringLiteral("image/png"), large);
    EXPECT_EQ(content(), (Items { { { "public.png", large } } }));

    const QByteArray medium = randomBytes(1024 * 1024 + 1);
    // A short text and a large image in one reading, so the long transfer must not disturb the
    // type beside it.
    offerWithTool({ { "UTF8_STRING", "caption" }, { "image/png", medium } });
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", "caption" }, { "public.png", medium } } }));
}

TEST_F(PasteboardReadingX11Test, FileListFromXclipIsOneItemPerFile)
{
    // Each line becomes an item, the line break is dropped and the percent-encoding stays:
    // "b%20c.txt" is not decoded.
    offerWithXclip(QStringLiteral("text/uri-list"), "file:///tmp/report.pdf\r\nfile:///home/someone/b%20c.txt\r\n");
    EXPECT_EQ(content(),
        (Items { { { "public.file-url", "file:///tmp/report.pdf" } }, { { "public.file-url", "file:///home/someone/b%20c.txt" } } }));
}

TEST_F(PasteboardReadingX11Test, WebUriListFromXclipIsALink)
{
    // A web address makes "public.url" and not a file, and a lone line feed ends the line as well
    // as CR LF does.
    offerWithXclip(QStringLiteral("text/uri-list"), "https://example.com/a?b=c\n");
    EXPECT_EQ(content(), (Items { { { "public.url", "https://example.com/a?b=c" } } }));
}

TEST_F(PasteboardReadingX11Test, MozUrlGivesTheLinkAndItsTitle)
{
    // UTF-16LE text with the address on the first line and the title on the second. This one
    // target gives two types, both at its place in the order.
    const QByteArray moz = QStringEncoder(QStringConverter::Utf16LE)(QStringLiteral("https://example.com/\nExample Domain"));
    offerWithTool({ { "text/x-moz-url", moz }, { "UTF8_STRING", "https://example.com/" } });
    EXPECT_EQ(content(),
        (Items { { { "public.url", "https://example.com/" }, { "public.url-name", "Example Domain" },
            { "public.utf8-plain-text", "https://example.com/" } } }));
}

TEST_F(PasteboardReadingX11Test, PasswordHintFromXclipIsConcealed)
{
    offerWithXclip(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(content(), (Items { { { "org.nspasteboard.ConcealedType", "secret" } } }));
}

// The listing names the content's types without reading the content: a
// password offered with the hint is not read until the caller asks for it.
TEST_F(PasteboardReadingX11Test, ListingReadsThePasswordHintButNotThePassword)
{
    QProcess* owner = offerWithTool({ { "UTF8_STRING", "hunter2" }, { "x-kde-passwordManagerHint", "secret" } });
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(listing().itemTypes, (std::vector<QStringList> { { "public.utf8-plain-text", "org.nspasteboard.ConcealedType" } }));

    // Clearing takes the clipboard from the tool, so its log ends with what the listing asked for.
    m_pasteboard->clearContents();
    const QStringList lines = outputLines(*owner);
    EXPECT_TRUE(lines.contains("served TARGETS")) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains("served x-kde-passwordManagerHint"));
    EXPECT_FALSE(lines.contains("served UTF8_STRING"));
}

TEST_F(PasteboardReadingX11Test, SeveralTargetsAtOnceKeepTheOwnersOrder)
{
    const QByteArray png = pngBytes();
    offerWithTool({ { "text/plain;charset=utf-8", "fallback" }, { "text/html", "<b>bold</b>" }, { "image/png", png },
        { "chromium/x-web-custom-data", QByteArray("\x01\x00\x02", 3) }, { "UTF8_STRING", "preferred" },
        { "STRING", "latin" }, { "app.tolvan.Tolvan", "" } });
    // The three text targets give one type: it stands where the first of them stood but holds the
    // bytes of UTF8_STRING. Targets without a known type keep their name and bytes, even a NUL in
    // the middle or no bytes at all.
    EXPECT_EQ(content(),
        (Items { { { "public.utf8-plain-text", "preferred" }, { "public.html", "<b>bold</b>" }, { "public.png", png },
            { "chromium/x-web-custom-data", QByteArray("\x01\x00\x02", 3) }, { "app.tolvan.Tolvan", "" } } }));
}

TEST_F(PasteboardReadingX11Test, LatinOneStringAloneIsReadAsUtf8)
{
    // The byte 0xE9 is "é" in Latin-1 and becomes the two bytes C3 A9 in UTF-8.
    offerWithTool({ { "STRING", QByteArray("caf\xe9", 4) } });
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", QStringLiteral("café").toUtf8() } } }));
}

TEST_F(PasteboardReadingX11Test, TypesPastTheSizeLimitGiveNoBytesAndLaterReadsStillWork)
{
    // The second value caps one type at 4096 bytes. Both the 10000 bytes of HTML and the 600 KiB
    // image exceed it; they are left out without failing the reading.
    usePasteboard({ PasteboardReadLimits::kDefaultTimeout, 4096 });
    offerWithTool({ { "UTF8_STRING", "small" }, { "text/html", QByteArray(10000, 'h') }, { "image/png", randomBytes(600 * 1024) } });
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", "small" } } }));

    offerWithXclip(QStringLiteral("UTF8_STRING"), "next");
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", "next" } } }));
}

TEST_F(PasteboardReadingX11Test, OfferToolSetsTheWindowClassItWasGiven)
{
    QProcess* owner = offerWithTool({ { "UTF8_STRING", "x" } }, { "--class", "keepassxc,KeePassXC", "--title", "Vault" });
    ASSERT_NE(owner, nullptr);
    // The line may already be buffered, and then waiting for new output would run into its time
    // limit, so the buffer is checked first.
    ASSERT_TRUE(owner->canReadLine() || owner->waitForReadyRead());
    const QString ready = QString::fromUtf8(owner->readLine()).trimmed();
    ASSERT_TRUE(ready.startsWith("ready 0x")) << ready.toStdString();

    QProcess xprop;
    // Only "ready " is cut off here; the "0x" stays, so xprop reads the number as hexadecimal.
    xprop.start(QStringLiteral("xprop"), { "-id", ready.mid(6), "WM_CLASS", "_NET_WM_PID" });
    ASSERT_TRUE(xprop.waitForFinished());
    const QString properties = QString::fromUtf8(xprop.readAllStandardOutput());
    EXPECT_TRUE(properties.contains(R"(WM_CLASS(STRING) = "keepassxc", "KeePassXC")")) << properties.toStdString();
    EXPECT_TRUE(properties.contains(QStringLiteral("_NET_WM_PID(CARDINAL) = %1").arg(owner->processId())));
}

} // namespace
