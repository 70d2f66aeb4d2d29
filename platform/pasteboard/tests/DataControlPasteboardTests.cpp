#include <Platform/DataControlPasteboard.h>

#include "FakeCompositor.h"

#include <MainLoop.h>
#include <PasteboardPrinters.h>
#include <PasteboardReading.h>
#include <Platform/PasteboardError.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <mutex>

namespace Platform {
namespace {

using Formats = std::vector<std::pair<QString, QByteArray>>;

// Fds that an owner keeps open without writing, closed when the test ends.
class KeptFds {
public:
    ~KeptFds()
    {
        const std::lock_guard lock(m_mutex);
        for (const int fd : m_fds)
            ::close(fd);
    }
    void keep(int fd)
    {
        const std::lock_guard lock(m_mutex);
        m_fds.push_back(fd);
    }
    int count()
    {
        const std::lock_guard lock(m_mutex);
        return static_cast<int>(m_fds.size());
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_fds;
};

class DataControlPasteboardTest : public testing::Test {
protected:
    void SetUp() override { open({}); }

    void open(PasteboardReadLimits limits)
    {
        m_pasteboard.reset();
        m_connection.reset();
        Result<std::shared_ptr<WaylandConnection>> connection = WaylandConnection::open(m_compositor.socketName());
        ASSERT_TRUE(connection) << connection.error().message;
        m_connection = *connection;
        m_pasteboard = DataControlPasteboard::open(m_connection, limits);
        ASSERT_TRUE(m_pasteboard);
    }

    // Offers a selection and waits until the pasteboard has counted it.
    void offer(const Formats& formats)
    {
        const std::int64_t before = m_pasteboard->changeCount();
        m_compositor.offerSelection(formats);
        ASSERT_TRUE(runMainLoopUntil([&] { return m_pasteboard->changeCount() > before; }));
    }
    void offer(const QStringList& types, FakeCompositor::Answer answer)
    {
        const std::int64_t before = m_pasteboard->changeCount();
        m_compositor.offerSelection(types, std::move(answer));
        ASSERT_TRUE(runMainLoopUntil([&] { return m_pasteboard->changeCount() > before; }));
    }

    std::vector<SystemPasteboardItem> content()
    {
        const auto read = readContentNow(*m_pasteboard);
        if (!read)
            ADD_FAILURE() << "the reading never ended";
        else if (!*read)
            ADD_FAILURE() << read->error().message;
        return read && *read ? **read : std::vector<SystemPasteboardItem> {};
    }

    FakeCompositor m_compositor;
    std::shared_ptr<WaylandConnection> m_connection;
    std::unique_ptr<DataControlPasteboard> m_pasteboard;
};

struct OfferCase {
    const char* name;
    Formats offered;
    std::vector<SystemPasteboardItem> expected;
};

const OfferCase kOfferCases[] = {
    { "utf8_text_as_wl_copy_offers_it",
        { { "text/plain;charset=utf-8", "grüße" }, { "text/plain", "grüße" }, { "UTF8_STRING", "grüße" }, { "TEXT", "grüße" },
            { "STRING", "gr\xfc\xdf" "e" } },
        { { { "public.utf8-plain-text", "grüße" } } } },
    { "html_beside_plain_text",
        { { "text/html", "<b>bold</b>" }, { "text/plain;charset=utf-8", "bold" } },
        { { { "public.html", "<b>bold</b>" }, { "public.utf8-plain-text", "bold" } } } },
    { "png_picture", { { "image/png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'p') } },
        { { { "public.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'p') } } } },
    { "three_files_one_item_each",
        { { "text/uri-list", "file:///tmp/a.txt\r\nfile:///tmp/b%C3%A4.txt\r\nfile:///tmp/c.txt\r\n" } },
        { { { "public.file-url", "file:///tmp/a.txt" } }, { { "public.file-url", "file:///tmp/b%C3%A4.txt" } },
            { { "public.file-url", "file:///tmp/c.txt" } } } },
    { "password_hint_marks_it_concealed",
        { { "text/plain;charset=utf-8", "hunter2" }, { "x-kde-passwordManagerHint", "secret" } },
        { { { "public.utf8-plain-text", "hunter2" },
            { "org.nspasteboard.ConcealedType", "secret" } } } },
};

class DataControlOfferTest : public DataControlPasteboardTest, public testing::WithParamInterface<OfferCase> {};

TEST_P(DataControlOfferTest, ReadsTheOfferThroughTheTypeTable)
{
    offer(GetParam().offered);
    EXPECT_EQ(content(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Offers, DataControlOfferTest, testing::ValuesIn(kOfferCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DataControlPasteboardTest, AnOfferWithManyTypesIsReadUpToTheLimitAndItsHintStillCounts)
{
    PasteboardReadLimits limits;
    limits.maxTargets = 8;
    open(limits);
    Formats formats { { "text/plain;charset=utf-8", "many" } };
    for (int index = 0; index < 300; ++index)
        formats.push_back({ QStringLiteral("application/x-type-%1").arg(index), QByteArray::number(index) });
    formats.push_back({ "x-kde-passwordManagerHint", "secret" });
    offer(formats);

    const auto listed = readListingNow(*m_pasteboard);
    ASSERT_TRUE(listed && *listed);
    const QStringList types = (*listed)->allTypes();
    EXPECT_TRUE(types.contains("org.nspasteboard.ConcealedType")) << types.join(' ').toStdString();
    EXPECT_FALSE(types.contains("application/x-type-10"));
    const std::vector<SystemPasteboardItem> items = content();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].data("public.utf8-plain-text"), QByteArray("many"));
    // Each reading asks for the hint and the looked-at types, never the rest.
    EXPECT_LE(m_compositor.receiveCount(), 2 + 2 * 8);
}

struct LimitCase {
    const char* name;
    std::int64_t maxTypeBytes;
    std::int64_t maxTotalBytes;
    std::vector<SystemPasteboardItem> expected;
};

const QByteArray kLargeHtml(6000, 'h');

const LimitCase kLimitCases[] = {
    { "type_over_its_own_limit_is_passed_over", 5000, PasteboardReadLimits::kDefaultMaxTotalBytes,
        { { { "public.utf8-plain-text", "small" } } } },
    { "type_over_the_room_left_is_passed_over_and_later_ones_still_read", 100'000, 5500,
        { { { "public.utf8-plain-text", "small" } } } },
    { "type_within_both_limits_is_read", 100'000, 100'000,
        { { { "public.html", kLargeHtml }, { "public.utf8-plain-text", "small" } } } },
};

class DataControlLimitTest : public DataControlPasteboardTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(DataControlLimitTest, KeepsWithinTheByteLimits)
{
    PasteboardReadLimits limits;
    limits.maxTypeBytes = GetParam().maxTypeBytes;
    limits.maxTotalBytes = GetParam().maxTotalBytes;
    open(limits);
    offer(Formats { { "text/html", kLargeHtml }, { "text/plain;charset=utf-8", "small" } });
    EXPECT_EQ(content(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Limits, DataControlLimitTest, testing::ValuesIn(kLimitCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DataControlPasteboardTest, AnOwnerThatNeverWritesTimesOutAndTheNextCopyIsRead)
{
    PasteboardReadLimits limits;
    limits.timeout = std::chrono::milliseconds(300);
    open(limits);
    KeptFds kept;
    offer({ "text/plain;charset=utf-8" }, [&kept](const QString&, int fd) { kept.keep(fd); });

    const auto read = readContentNow(*m_pasteboard);
    ASSERT_TRUE(read);
    ASSERT_FALSE(*read);
    EXPECT_TRUE(hasCode(read->error(), PasteboardErrorCode::Timeout)) << read->error().message;
    EXPECT_EQ(kept.count(), 1);

    offer(Formats { { "text/plain;charset=utf-8", "next" } });
    EXPECT_EQ(content(), (std::vector<SystemPasteboardItem> { { { "public.utf8-plain-text", "next" } } }));
}

TEST_F(DataControlPasteboardTest, ANewCopyEndsAReadingOfAnOwnerThatStoppedHalfway)
{
    // The timeout is far longer than the reading may take: only the new
    // selection can end it in time.
    PasteboardReadLimits limits;
    limits.timeout = std::chrono::seconds(60);
    open(limits);
    KeptFds kept;
    offer({ "text/plain;charset=utf-8" }, [&kept](const QString&, int fd) {
        static_cast<void>(::write(fd, "half", 4));
        kept.keep(fd);
    });
    const auto listed = readListingNow(*m_pasteboard);
    ASSERT_TRUE(listed && *listed);

    std::optional<Result<std::vector<SystemPasteboardItem>>> items;
    m_pasteboard->readItems(**listed, [&](Result<std::vector<SystemPasteboardItem>> read) { items = std::move(read); });
    ASSERT_TRUE(runMainLoopUntil([&] { return kept.count() == 1; }));
    m_compositor.offerSelection(Formats { { "text/plain;charset=utf-8", "newer" } });

    ASSERT_TRUE(runMainLoopUntil([&] { return items.has_value(); }));
    ASSERT_FALSE(*items);
    EXPECT_TRUE(hasCode(items->error(), PasteboardErrorCode::ContentChanged)) << items->error().message;
    EXPECT_EQ(content(), (std::vector<SystemPasteboardItem> { { { "public.utf8-plain-text", "newer" } } }));
}

TEST_F(DataControlPasteboardTest, CountsEachSelectionOnceOurWritesIncludedAndNeverThePrimary)
{
    const std::int64_t start = m_pasteboard->changeCount();
    offer(Formats { { "text/plain", "one" } });
    EXPECT_EQ(m_pasteboard->changeCount(), start + 1);

    m_compositor.offerPrimarySelection({ { "text/plain", "primary" } });
    const std::int64_t written = m_pasteboard->writeItems({ { { "public.utf8-plain-text", "ours" } } });
    EXPECT_EQ(written, start + 2);
    m_compositor.clearSelection();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_pasteboard->changeCount() > written; }));
    EXPECT_EQ(m_pasteboard->changeCount(), start + 3);
    EXPECT_EQ(m_pasteboard->clearContents(), start + 4);
    // The primary selection changed nothing that is read.
    EXPECT_EQ(content(), std::vector<SystemPasteboardItem> {});
}

TEST_F(DataControlPasteboardTest, ServesEveryWrittenTypeUntilAnotherCopyReplacesIt)
{
    const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3 * 1024 * 1024, 'x');
    m_pasteboard->writeItems({ { { "public.utf8-plain-text", "grüße" }, { "public.html", "<i>grüße</i>" }, { "public.png", picture } } });

    const std::optional<QStringList> offered = m_compositor.clientSelectionTypes();
    ASSERT_TRUE(offered);
    EXPECT_EQ(*offered, (QStringList { "text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "text/html", "image/png" }));
    struct Expected {
        const char* type;
        QByteArray bytes;
    };
    // A picture larger than a pipe holds is served while the compositor's
    // other requests go on.
    for (const Expected& expected : { Expected { "text/plain;charset=utf-8", "grüße" }, Expected { "UTF8_STRING", "grüße" },
             Expected { "text/plain", "grüße" }, Expected { "text/html", "<i>grüße</i>" }, Expected { "image/png", picture } })
        EXPECT_EQ(m_compositor.readClientSelection(expected.type), expected.bytes) << expected.type;

    // Our own content is read from our copy, not asked of ourselves.
    const int receivesBefore = m_compositor.receiveCount();
    const std::vector<SystemPasteboardItem> ours = content();
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].data("public.html"), QByteArray("<i>grüße</i>"));
    EXPECT_EQ(m_compositor.receiveCount(), receivesBefore);

    offer(Formats { { "text/plain;charset=utf-8", "theirs" } });
    EXPECT_FALSE(m_compositor.clientSelectionTypes());
    EXPECT_EQ(content(), (std::vector<SystemPasteboardItem> { { { "public.utf8-plain-text", "theirs" } } }));
}

TEST_F(DataControlPasteboardTest, AGoneCompositorFailsReadingsAndStillCountsWrites)
{
    m_compositor.disconnectClients();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_connection->isBroken(); }));
    const auto read = readListingNow(*m_pasteboard);
    ASSERT_TRUE(read);
    ASSERT_FALSE(*read);
    EXPECT_TRUE(hasCode(read->error(), PasteboardErrorCode::NoDisplay)) << read->error().message;
    const std::int64_t before = m_pasteboard->changeCount();
    EXPECT_EQ(m_pasteboard->writeItems({ { { "public.utf8-plain-text", "lost" } } }), before + 1);
}

} // namespace
} // namespace Platform
