#include "X11PasteboardTest.h"

#include <QRegularExpression>
#include <QtEndian>

// The offers of programs people copy from, target for target and byte for
// byte as they were recorded from the programs of Debian 12 (xclip -o -t
// TARGETS, then each target), played again by the offer tool.
using namespace Platform;

namespace {

using Items = std::vector<SystemPasteboardItem>;

class PasteboardApplicationOfferX11Test : public X11PasteboardTest {};

// GtkTextBuffer's own serialization: a magic, a big-endian length, markup.
QByteArray gtkRichText(const QByteArray& text)
{
    const QByteArray markup = " <text_view_markup>\n <tags>\n </tags>\n<text>" + text + "</text>\n</text_view_markup>\n";
    QByteArray length(4, '\0');
    qToBigEndian(static_cast<quint32>(markup.size()), length.data());
    return "GTKTEXTBUFFERCONTENTS-0001" + length + markup;
}

// Mousepad (GTK 3) after Ctrl+A, Ctrl+C on "Ünïcödé ✓", "second line".
TEST_F(PasteboardApplicationOfferX11Test, GtkTextIsItsUtf8TextWithItsOwnLineBreaks)
{
    const QByteArray text = QStringLiteral("Ünïcödé ✓\nsecond line\n").toUtf8();
    const QByteArray crlf = QStringLiteral("Ünïcödé ✓\r\nsecond line\r\n").toUtf8();
    const QByteArray pointer("\xa0\xf1\x72\x11\xa1\x55\x00\x00", 8);
    QProcess* owner = offerWithTool({ { "MULTIPLE", "" }, { "SAVE_TARGETS", "" }, { "GTK_TEXT_BUFFER_CONTENTS", pointer },
        { "application/x-gtk-text-buffer-rich-text", gtkRichText(text) }, { "UTF8_STRING", text },
        { "COMPOUND_TEXT", "\xdcn\xef" "c\xf6" "d\xe9 \x1b%G\xe2\x9c\x93\x1b%@\nsecond line\n" },
        { "TEXT", "\xdcn\xef" "c\xf6" "d\xe9 \x1b%G\xe2\x9c\x93\x1b%@\nsecond line\n" },
        { "STRING", "\xdcn\xef" "c\xf6" "d\xe9 \\u2713\nsecond line\n" }, { "text/plain;charset=utf-8", crlf },
        { "text/plain", "\\u00dcn\\u00efc\\u00f6d\\u00e9 \\u2713\r\nsecond line\r\n" } });
    ASSERT_NE(owner, nullptr);

    EXPECT_EQ(content(),
        (Items { { { "application/x-gtk-text-buffer-rich-text", gtkRichText(text) }, { "public.utf8-plain-text", text } } }));
    m_pasteboard->clearContents();
    const QStringList served = outputLines(*owner);
    for (const char* unread :
        { "served text/plain", "served text/plain;charset=utf-8", "served STRING", "served GTK_TEXT_BUFFER_CONTENTS" })
        EXPECT_FALSE(served.contains(QString::fromUtf8(unread))) << unread;
}

// xterm (with selectToClipboard) after a triple click on a line: beside
// the text, ICCCM's facts about the selection and the program that owns it.
TEST_F(PasteboardApplicationOfferX11Test, TerminalSelectionIsItsTextAlone)
{
    const QByteArray text = QStringLiteral("Ünïcödé ✓ hello\n").toUtf8();
    QProcess* owner = offerWithTool({ { "UTF8_STRING", text },
        { "TEXT", "\xdcn\xef" "c\xf6" "d\xe9 \x1b%G\xe2\x9c\x93\x1b%@ hello\n" },
        { "COMPOUND_TEXT", "\xdcn\xef" "c\xf6" "d\xe9 \x1b%G\xe2\x9c\x93\x1b%@ hello\n" },
        { "STRING", "\xdcn\xef" "c\xf6" "d\xe9 ? hello\n" }, { "LENGTH", "22\n" }, { "LIST_LENGTH", "1\n" },
        { "HOSTNAME", "vm" }, { "IP_ADDRESS", QByteArray("\x7f\x00\x00\x01", 4) }, { "USER", "" },
        { "CLASS", QByteArray("xterm\0XTerm\0", 12) }, { "NAME", "bash" },
        { "CLIENT_WINDOW", QByteArray("\x0c\x00\x40\x00\x00\x00\x00\x00", 8) }, { "OWNER_OS", "BSD" } });
    ASSERT_NE(owner, nullptr);

    EXPECT_EQ(listing().itemTypes, (std::vector<QStringList> { { "public.utf8-plain-text" } }));
    EXPECT_EQ(content(), (Items { { { "public.utf8-plain-text", text } } }));
    m_pasteboard->clearContents();
    const QStringList served = outputLines(*owner);
    for (const char* unread : { "served HOSTNAME", "served IP_ADDRESS", "served CLASS", "served NAME", "served CLIENT_WINDOW",
             "served OWNER_OS", "served LENGTH", "served LIST_LENGTH", "served USER" })
        EXPECT_FALSE(served.contains(QString::fromUtf8(unread))) << unread;
}

// GIMP after Ctrl+A, Ctrl+C in an image: every format it can encode, BMP
// under three names and ICO under eight, each encoded when asked for.
TEST_F(PasteboardApplicationOfferX11Test, ImageEditorPictureIsItsPngAlone)
{
    const QByteArray png = pngBytes();
    const QByteArray bmp = randomBytes(9270);
    const QByteArray ico = randomBytes(12734);
    Targets offer { { "MULTIPLE", "" }, { "SAVE_TARGETS", "" }, { "image/png", png } };
    for (const char* name : { "image/bmp", "image/x-bmp", "image/x-MS-bmp" })
        offer.emplace_back(QString::fromUtf8(name), bmp);
    for (const char* name : { "image/x-icon", "image/x-ico", "image/x-win-bitmap", "image/vnd.microsoft.icon", "application/ico",
             "image/ico", "image/icon", "text/ico" })
        offer.emplace_back(QString::fromUtf8(name), ico);
    offer.emplace_back(QStringLiteral("image/tiff"), "");
    offer.emplace_back(QStringLiteral("image/jpeg"), randomBytes(797));
    QProcess* owner = offerWithTool(offer);
    ASSERT_NE(owner, nullptr);

    EXPECT_EQ(content(), (Items { { { "public.png", png } } }));
    m_pasteboard->clearContents();
    const QStringList served = outputLines(*owner);
    const QStringList images = served.filter(QRegularExpression(QStringLiteral("^served (image|application|text)/")));
    EXPECT_EQ(images, QStringList({ "served image/png" }));
}

// PCManFM after selecting three files, one named beyond ASCII, and Ctrl+C:
// its lists end with a NUL after the last URI.
TEST_F(PasteboardApplicationOfferX11Test, FileManagerListsKeepTheirLastFile)
{
    const QByteArray one = "file:///tmp/files/one.txt";
    const QByteArray three = "file:///tmp/files/three.txt";
    const QByteArray two = "file:///tmp/files/tw%C3%B6%20%C3%BCn%C3%AF.txt";
    const QByteArray uriList = one + "\r\n" + three + "\r\n" + two + QByteArray(1, '\0');
    const QByteArray copied = "copy\n" + one + "\n" + three + "\n" + two + QByteArray(1, '\0');
    const Items files { { { "public.file-url", one }, { "application/x-kde-cutselection", "" } },
        { { "public.file-url", three } }, { { "public.file-url", two } } };

    offerWithTool({ { "MULTIPLE", "" }, { "text/uri-list", uriList }, { "x-special/gnome-copied-files", copied },
        { "application/x-kde-cutselection", "" } });
    EXPECT_EQ(content(), files);

    // A GNOME-style list alone says the same.
    offerWithTool({ { "x-special/gnome-copied-files", copied }, { "application/x-kde-cutselection", "" } });
    EXPECT_EQ(content(), files);
}

} // namespace
