// The data-control pasteboard against a real compositor (a headless sway,
// started by with-sway.sh) and real clients (wl-copy, wl-paste).

#include <Platform/DataControlPasteboard.h>

#include <MainLoop.h>
#include <PasteboardPrinters.h>
#include <PasteboardReading.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace Platform {
namespace {

class DataControlSwayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) << "run under with-sway.sh";
        Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open();
        ASSERT_TRUE(connection) << connection.error().message;
        m_connection = *connection;
        m_pasteboard = DataControlPasteboard::open(m_connection);
        ASSERT_TRUE(m_pasteboard) << "sway offers no data-control";
    }

    // wl-copy makes a copy and stays until another replaces it; the copy
    // counts once it is seen.
    void wlCopy(const QStringList& arguments, const QByteArray& input)
    {
        const std::int64_t before = m_pasteboard->changeCount();
        QProcess copy;
        copy.start("wl-copy", arguments);
        ASSERT_TRUE(copy.waitForStarted());
        copy.write(input);
        copy.closeWriteChannel();
        ASSERT_TRUE(copy.waitForFinished(10'000)) << copy.readAllStandardError().toStdString();
        ASSERT_TRUE(runMainLoopUntil([&] { return m_pasteboard->changeCount() > before; }));
    }

    static QByteArray wlPaste(const QStringList& arguments)
    {
        QProcess paste;
        paste.start("wl-paste", arguments);
        if (!paste.waitForFinished(10'000))
            return "(wl-paste did not end)";
        return paste.readAllStandardOutput();
    }

    std::vector<SystemPasteboardItem> content()
    {
        const auto read = readContentNow(*m_pasteboard);
        if (!read || !*read) {
            ADD_FAILURE() << (read ? read->error().message : "the reading never ended");
            return {};
        }
        return **read;
    }

    std::shared_ptr<WaylandConnection> m_connection;
    std::unique_ptr<DataControlPasteboard> m_pasteboard;
};

struct CopyCase {
    const char* name;
    QStringList arguments;
    QByteArray input;
    std::vector<SystemPasteboardItem> expected;
};

const QByteArray kPicture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200'000, 'p');
const QByteArray kThreeFiles = "file:///tmp/one.txt\r\nfile:///tmp/gr%C3%BC%C3%9Fe.txt\r\nfile:///tmp/three.txt\r\n";

const CopyCase kCopyCases[] = {
    { "text", {}, "grüße aus Wayland", { { { "public.utf8-plain-text", "grüße aus Wayland" } } } },
    // wl-copy offers a text type as plain text too.
    { "html", { "--type", "text/html" }, "<b>bold</b>",
        { { { "public.html", "<b>bold</b>" }, { "public.utf8-plain-text", "<b>bold</b>" } } } },
    { "png", { "--type", "image/png" }, kPicture, { { { "public.png", kPicture } } } },
    { "three_files", { "--type", "text/uri-list" }, kThreeFiles,
        { { { "public.file-url", "file:///tmp/one.txt" }, { "public.utf8-plain-text", kThreeFiles } },
            { { "public.file-url", "file:///tmp/gr%C3%BC%C3%9Fe.txt" } },
            { { "public.file-url", "file:///tmp/three.txt" } } } },
};

class DataControlSwayCopyTest : public DataControlSwayTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(DataControlSwayCopyTest, AWlCopyIsReadWithItsTypes)
{
    wlCopy(GetParam().arguments, GetParam().input);
    EXPECT_EQ(content(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Copies, DataControlSwayCopyTest, testing::ValuesIn(kCopyCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DataControlSwayTest, WlPasteGetsEveryTypeWeWrite)
{
    const std::int64_t written = m_pasteboard->writeItems(
        { { { "public.utf8-plain-text", "ours: grüße" }, { "public.html", "<i>ours</i>" }, { "public.png", kPicture } } });
    EXPECT_EQ(m_pasteboard->changeCount(), written);

    const QList<QByteArray> listed = wlPaste({ "--list-types" }).split('\n');
    for (const char* type : { "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "text/html", "image/png" })
        EXPECT_TRUE(listed.contains(type)) << type;
    EXPECT_EQ(wlPaste({ "--no-newline", "--type", "text/plain;charset=utf-8" }), QByteArray("ours: grüße"));
    EXPECT_EQ(wlPaste({ "--no-newline", "--type", "text/html" }), QByteArray("<i>ours</i>"));
    EXPECT_EQ(wlPaste({ "--type", "image/png" }), kPicture);
    // Our own write is not counted again when the compositor echoes it.
    EXPECT_EQ(m_pasteboard->changeCount(), written);
}

TEST_F(DataControlSwayTest, ManyCopiesInARowEndWithTheLastOneRead)
{
    const std::int64_t before = m_pasteboard->changeCount();
    for (int index = 0; index < 100; ++index) {
        QProcess copy;
        copy.start("wl-copy", { QStringLiteral("copy number %1").arg(index) });
        ASSERT_TRUE(copy.waitForFinished(10'000));
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return m_pasteboard->changeCount() >= before + 100; }));
    EXPECT_EQ(content(), (std::vector<SystemPasteboardItem> { { { "public.utf8-plain-text", "copy number 99" } } }));
}

} // namespace
} // namespace Platform
