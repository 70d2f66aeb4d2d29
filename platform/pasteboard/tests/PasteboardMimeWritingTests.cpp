/*
 * Table-driven tests of how pasteboard items become clipboard MIME formats and how those formats
 * are read back. The first table runs mimeFormatsForItems alone and compares its formats with the
 * expected ones. The second passes the formats on through planFormatsRead and
 * resolvePasteboardRead, so a row shows what survives a write followed by a read. All of it works
 * on values in memory, and no test opens a clipboard. The last test checks a read plan directly,
 * for text that arrives in Latin-1.
 */
#include <PasteboardPrinters.h>
#include <Platform/PasteboardMimeMapping.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// The nested braces of the tables pair each type with bytes, so an item that lists a type without
// bytes has to be built through setData with std::nullopt.
SystemPasteboardItem withoutBytes(const char* type)
{
    SystemPasteboardItem item;
    item.setData(QString::fromUtf8(type), std::nullopt);
    return item;
}

// One row: the items to write and the formats they must become. The lists are compared as vectors,
// so the order of the formats counts as well as their bytes.
struct WriteCase {
    const char* name;
    std::vector<SystemPasteboardItem> items;
    std::vector<MimeFormat> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure in place of a dump of its contents.
void PrintTo(const WriteCase& row, std::ostream* out) { *out << row.name; }

// The braces nest as list of items, item, then type and bytes. A merged format stands where its
// first source stood: two file items give text/uri-list before the mark that follows the first
// URL. In that list each URI ends in CRLF, while x-special/gnome-copied-files starts with "copy"
// and puts a bare newline before each URI, with none at the end. UTF-8 text wins over other text
// wherever it stands: "a" as public.text and "b" as UTF-8 in a later item both come out as "b".
const WriteCase kWriteCases[] = {
    { "utf8_text_is_also_plain_text_so_qt_offers_utf8_string", { { { "public.utf8-plain-text", "héllo" } } },
        { { "text/plain;charset=utf-8", "héllo" }, { "text/plain", "héllo" } } },
    // An item kept before GTK's ASCII rendering was passed over holds both.
    { "utf8_text_stands_for_a_plain_text_beside_it",
        { { { "public.utf8-plain-text", "Ünï ✓" }, { "public.plain-text", "\\u00dcn\\u00ef \\u2713" } } },
        { { "text/plain;charset=utf-8", "Ünï ✓" }, { "text/plain", "Ünï ✓" } } },
    { "every_text_target_gives_the_same_text", { { { "public.text", "a" } }, { { "public.utf8-plain-text", "b" } } },
        { { "text/plain", "b" }, { "text/plain;charset=utf-8", "b" } } },
    { "plain_text_alone_is_written_as_it_is", { { { "public.plain-text", "plain" } } }, { { "text/plain", "plain" } } },
    { "marks_are_their_own_targets_with_their_bytes",
        { { { "public.utf8-plain-text", "a" }, { "org.nspasteboard.source", "org.example.App" }, { "app.tolvan.Tolvan", "" } } },
        { { "text/plain;charset=utf-8", "a" }, { "text/plain", "a" }, { "org.nspasteboard.source", "org.example.App" },
            { "app.tolvan.Tolvan", "" } } },
    { "rich_text_html_and_utf16",
        { { { "app.tolvan.Tolvan", "" }, { "public.rtf", "{\\rtf1 x}" }, { "public.html", "<p>x</p>" },
            { "public.utf16-plain-text", QByteArray("x\0", 2) } } },
        { { "app.tolvan.Tolvan", "" }, { "text/rtf", "{\\rtf1 x}" }, { "text/html", "<p>x</p>" },
            { "text/plain;charset=utf-16", QByteArray("x\0", 2) } } },
    { "file_items_merge_into_one_uri_list",
        { { { "public.file-url", "file:///tmp/a.txt" }, { "app.tolvan.Tolvan", "" } },
            { { "public.file-url", "file:///tmp/b%20c.png" }, { "app.tolvan.Tolvan", "" } } },
        { { "text/uri-list", "file:///tmp/a.txt\r\nfile:///tmp/b%20c.png\r\n" },
            { "x-special/gnome-copied-files", "copy\nfile:///tmp/a.txt\nfile:///tmp/b%20c.png" }, { "app.tolvan.Tolvan", "" } } },
    { "link_is_a_uri_list_and_its_title_has_no_target",
        { { { "public.utf8-plain-text", "https://example.com/" }, { "public.url", "https://example.com/" },
            { "public.url-name", "Example" } } },
        { { "text/plain;charset=utf-8", "https://example.com/" }, { "text/plain", "https://example.com/" },
            { "text/uri-list", "https://example.com/\r\n" } } },
    { "first_item_with_bytes_wins_for_other_formats",
        { { { "public.png", "first" } }, { { "public.png", "second" }, { "public.jpeg", "jpeg" } } },
        { { "image/png", "first" }, { "image/jpeg", "jpeg" } } },
    { "concealed_becomes_the_password_hint", { { { "public.utf8-plain-text", "pw" }, { "org.nspasteboard.ConcealedType", "" } } },
        { { "text/plain;charset=utf-8", "pw" }, { "text/plain", "pw" }, { "x-kde-passwordManagerHint", "secret" } } },
    { "names_that_cannot_be_targets_are_skipped",
        { { { "", "x" }, { "tab\there", "x" }, { "grüße", "x" }, { "TARGETS", "x" }, { "application/x-qt-image", "x" },
            { "MULTIPLE", "x" }, { "HOSTNAME", "x" }, { "CLIENT_WINDOW", "x" }, { "GTK_TEXT_BUFFER_CONTENTS", "x" },
            { "public.html", "<p>kept</p>" } } },
        { { "text/html", "<p>kept</p>" } } },
    { "types_without_bytes_are_skipped", { withoutBytes("public.utf8-plain-text"), withoutBytes("public.file-url") }, {} },
    { "a_uri_that_would_break_its_line_is_left_out",
        { { { "public.file-url", "file:///tmp/a\r\nfile:///etc/shadow" } }, { { "public.file-url", "file:///tmp/b" } } },
        { { "text/uri-list", "file:///tmp/b\r\n" }, { "x-special/gnome-copied-files", "copy\nfile:///tmp/b" } } },
    { "no_items_no_formats", {}, {} },
};

class MimeFormatsForItemsTest : public testing::TestWithParam<WriteCase> {};

// The conversion gets the whole list of items at once, since merging files and choosing between
// texts depend on more than one item.
TEST_P(MimeFormatsForItemsTest, Writes)
{
    EXPECT_EQ(mimeFormatsForItems(GetParam().items), GetParam().expected);
}

// The row's name becomes part of the test's name, so it must be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MimeFormatsForItemsTest, testing::ValuesIn(kWriteCases),
    [](const auto& row) { return std::string(row.param.name); });

// Plans a read of the given formats and resolves it for the item types the plan itself names. The
// callback succeeds but finds no bytes for any type, so bytes in the result can come only from the
// formats passed in. A failed read gives no items, which makes a row that expects some fail in its
// comparison.
std::vector<SystemPasteboardItem> readBack(const std::vector<MimeFormat>& formats)
{
    const PasteboardReadPlan plan = planFormatsRead(formats);
    auto items = resolvePasteboardRead(plan, plan.itemTypes(),
        [](const QString&) -> Result<std::optional<QByteArray>> { return std::optional<QByteArray> {}; });
    return items ? *items : std::vector<SystemPasteboardItem> {};
}

// What a program reading our clipboard, or we ourselves, see of a write.
struct RoundTripCase {
    const char* name;
    std::vector<SystemPasteboardItem> written;
    // Differs from what was written where the formats cannot carry a detail, such as a second
    // image or the title of a link.
    std::vector<SystemPasteboardItem> read;
};

void PrintTo(const RoundTripCase& row, std::ostream* out) { *out << row.name; }

// UTF-8 text goes out as two targets and must come back as one type. For files, the URI list is
// split into items again and the mark returns on the first item only. The concealed mark is
// written with empty bytes but reads back as "secret", because it travels as the value of the
// password hint.
const RoundTripCase kRoundTripCases[] = {
    { "text_reads_as_utf8_text_alone", { { { "public.utf8-plain-text", "héllo" }, { "app.tolvan.Tolvan", "" } } },
        { { { "public.utf8-plain-text", "héllo" }, { "app.tolvan.Tolvan", "" } } } },
    { "files_read_as_one_item_per_file",
        { { { "public.file-url", "file:///tmp/a" }, { "app.tolvan.Tolvan", "" } }, { { "public.file-url", "file:///tmp/b" } } },
        { { { "public.file-url", "file:///tmp/a" }, { "app.tolvan.Tolvan", "" } }, { { "public.file-url", "file:///tmp/b" } } } },
    { "several_images_read_as_the_first", { { { "public.png", "one" } }, { { "public.png", "two" } } },
        { { { "public.png", "one" } } } },
    { "concealed_reads_as_concealed", { { { "public.utf8-plain-text", "pw" }, { "org.nspasteboard.ConcealedType", "" } } },
        { { { "public.utf8-plain-text", "pw" }, { "org.nspasteboard.ConcealedType", "secret" } } } },
    { "link_reads_as_link_without_its_title",
        { { { "public.url", "https://example.com/" }, { "public.url-name", "Example" } } },
        { { { "public.url", "https://example.com/" } } } },
    { "nothing_written_reads_as_nothing", {}, {} },
};

class MimeRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(MimeRoundTripTest, ReadsBack)
{
    // Both directions run in one expression, so a row can fail because of the write or the read.
    // The write table above helps tell which.
    EXPECT_EQ(readBack(mimeFormatsForItems(GetParam().written)), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Cases, MimeRoundTripTest, testing::ValuesIn(kRoundTripCases),
    [](const auto& row) { return std::string(row.param.name); });

// The byte 0xe9 is é in Latin-1 and takes two bytes in UTF-8, so four bytes of STRING become five
// in the plan. The entries keep the order of the formats, and the PNG bytes pass unchanged.
TEST(PlanFormatsReadTest, LatinOneStringIsConvertedAndEveryByteIsKnown)
{
    const PasteboardReadPlan plan = planFormatsRead({ { "STRING", QByteArray("caf\xe9", 4) }, { "image/png", "png" } });
    EXPECT_EQ(plan,
        PasteboardReadPlan({ { { "public.utf8-plain-text", QStringLiteral("café").toUtf8(), {}, false },
            { "public.png", QByteArray("png"), {}, false } } }));
}

} // namespace
