/*
 * Checks how the targets offered by a clipboard owner become pasteboard items, without any
 * clipboard. First shapingTargets names the targets whose bytes decide the shape of the result;
 * planPasteboardRead then takes the offer and those bytes and gives, per item, types whose bytes
 * are already known or still have to be fetched. Last, resolvePasteboardRead walks the wanted
 * types through that plan and calls a TargetFetcher for the bytes. The tests use tables of offers
 * and expected plans, and fetchers that record what they were asked for.
 */
#include <PasteboardPrinters.h>
#include <Platform/PasteboardError.h>
#include <Platform/PasteboardMimeMapping.h>

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

using Sources = std::vector<PasteboardTypeSource>;

// A type whose bytes must still be requested. The targets stand in the order in which they are
// tried, so their order is part of what a case expects.
PasteboardTypeSource fetched(const char* type, QStringList targets, bool isLatin1 = false)
{
    return { QString::fromUtf8(type), std::nullopt, std::move(targets), isLatin1 };
}

// A type whose bytes came out of planning itself, so it needs no targets and causes no request
// later.
PasteboardTypeSource known(const char* type, const QByteArray& data) { return { QString::fromUtf8(type), data, {}, false }; }

// The encoder writes no byte order mark by default, so the one case that needs a mark puts 0xFF
// 0xFE in front by hand.
QByteArray utf16le(const QString& text)
{
    return QStringEncoder(QStringConverter::Utf16LE)(text);
}

struct PlanCase {
    const char* name;
    // Target names as the owner lists them, in its order and with its spelling. Odd case, blanks
    // and repeats are deliberate input: names are matched without regard to case or blanks, but
    // the plan keeps the owner's spelling, since that is what must be requested.
    QStringList offered;
    // Bytes already read from the targets that decide the shape. An offered target missing here
    // counts as unreadable, which matters for the password hint: with no bytes it is planned as
    // "secret", so content is concealed when in doubt.
    QHash<QString, QByteArray> shaping;
    // One list of sources per pasteboard item. An offer with nothing to read expects no item at
    // all, not one empty item.
    std::vector<Sources> expected;
};

void PrintTo(const PlanCase& row, std::ostream* out) { *out << row.name; }

// The targets of a type follow a fixed preference, not the offer: text/richtext, application/rtf
// and text/rtf are offered in that order, and public.rtf tries them in reverse. Links shape the
// items, and everything else joins the first: a list of a.txt and b%20c.png gives two items, with
// public.plain-text beside a.txt only. Titles are found by URI, not by position: the list b, a, c
// with titles for a, b and a again gives B, A and none. STRING serves only when no better text is
// offered, and is marked as Latin-1.
const PlanCase kPlanCases[] = {
    // GTK's text/plain;charset=utf-8 ends lines with CRLF, its text/plain
    // is ASCII with \uXXXX escapes.
    { "gtk_text_is_read_from_utf8_string_first_and_nothing_stands_for_it",
        { "TIMESTAMP", "TARGETS", "MULTIPLE", "SAVE_TARGETS", "application/x-gtk-text-buffer-rich-text",
            "text/plain;charset=utf-8", "UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING", "text/plain" },
        {},
        { { fetched("application/x-gtk-text-buffer-rich-text", { "application/x-gtk-text-buffer-rich-text" }),
            fetched("public.utf8-plain-text", { "UTF8_STRING", "text/plain;charset=utf-8" }) } } },
    { "charsetless_text_stands_for_no_utf8_text", { "text/plain", "text/plain;charset=utf-8" }, {},
        { { fetched("public.utf8-plain-text", { "text/plain;charset=utf-8" }) } } },
    { "charsetless_text_alone_is_plain_text", { "TEXT", "text/plain" }, {}, { { fetched("public.plain-text", { "text/plain" }) } } },
    { "mime_names_match_without_case_or_blanks",
        { "text/plain; charset=UTF-8", "TEXT/HTML" },
        {},
        { { fetched("public.utf8-plain-text", { "text/plain; charset=UTF-8" }), fetched("public.html", { "TEXT/HTML" }) } } },
    { "latin1_string_is_the_last_resort_for_text", { "TARGETS", "STRING" }, {},
        { { fetched("public.utf8-plain-text", { "STRING" }, true) } } },
    { "latin1_string_is_dropped_beside_plain_text", { "STRING", "text/plain" }, {},
        { { fetched("public.plain-text", { "text/plain" }) } } },
    { "pseudo_targets_owner_facts_and_qt_image_are_dropped",
        { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "application/x-qt-image", "image/png", "DELETE",
            "INSERT_SELECTION", "PIXMAP", "BITMAP", "FOREGROUND", "LENGTH", "LIST_LENGTH", "HOSTNAME", "IP_ADDRESS", "USER",
            "CLASS", "NAME", "CLIENT_WINDOW", "OWNER_OS", "FILE_NAME", "GTK_TEXT_BUFFER_CONTENTS" },
        {},
        { { fetched("public.png", { "image/png" }) } } },
    { "images_rich_text_and_utf16",
        { "image/tiff", "image/jpeg", "text/richtext", "application/rtf", "text/rtf", "text/plain;charset=utf-16" },
        {},
        { { fetched("public.tiff", { "image/tiff" }), fetched("public.jpeg", { "image/jpeg" }),
              fetched("public.rtf", { "text/rtf", "application/rtf", "text/richtext" }),
              fetched("public.utf16-plain-text", { "text/plain;charset=utf-16" }) } } },
    { "other_targets_are_their_own_types",
        { "chromium/x-web-custom-data", "app.tolvan.Tolvan", "org.nspasteboard.source" },
        {},
        { { fetched("chromium/x-web-custom-data", { "chromium/x-web-custom-data" }),
              fetched("app.tolvan.Tolvan", { "app.tolvan.Tolvan" }),
              fetched("org.nspasteboard.source", { "org.nspasteboard.source" }) } } },
    { "a_repeated_target_counts_once", { "UTF8_STRING", "UTF8_STRING" }, {},
        { { fetched("public.utf8-plain-text", { "UTF8_STRING" }) } } },
    { "nothing_readable_gives_no_item", { "TARGETS", "TIMESTAMP", "MULTIPLE" }, {}, {} },
    { "no_targets_give_no_item", {}, {}, {} },
    { "file_uri_list_gives_one_item_per_file_with_the_rest_on_the_first",
        { "TARGETS", "text/uri-list", "x-special/gnome-copied-files", "text/x-moz-url", "text/plain" },
        { { "text/uri-list", "file:///tmp/a.txt\r\nfile:///tmp/b%20c.png\r\n" },
            { "x-special/gnome-copied-files", "copy\nfile:///tmp/a.txt\nfile:///tmp/b%20c.png" },
            { "text/x-moz-url", utf16le("file:///tmp/a.txt\n") } },
        { { known("public.file-url", "file:///tmp/a.txt"), fetched("public.plain-text", { "text/plain" }) },
            { known("public.file-url", "file:///tmp/b%20c.png") } } },
    { "nuls_ending_a_uri_list_are_no_part_of_its_last_uri", { "text/uri-list" },
        { { "text/uri-list", QByteArray("file:///tmp/a\r\nfile:///tmp/b%C3%BC") + QByteArray(2, '\0') } },
        { { known("public.file-url", "file:///tmp/a") }, { known("public.file-url", "file:///tmp/b%C3%BC") } } },
    { "nuls_ending_copied_files_are_no_part_of_the_last_uri", { "x-special/gnome-copied-files" },
        { { "x-special/gnome-copied-files", QByteArray("copy\nfile:///tmp/a\nfile:///tmp/b") + QByteArray(1, '\0') } },
        { { known("public.file-url", "file:///tmp/a") }, { known("public.file-url", "file:///tmp/b") } } },
    { "uri_list_comments_blank_lines_and_junk_are_skipped", { "text/uri-list" },
        { { "text/uri-list", "# copied\r\n\r\nnot a uri\r\nfile:///tmp/a\r\n" } },
        { { known("public.file-url", "file:///tmp/a") } } },
    { "copied_files_alone_give_the_files", { "x-special/gnome-copied-files" },
        { { "x-special/gnome-copied-files", "cut\nfile:///tmp/x\nfile:///tmp/y" } },
        { { known("public.file-url", "file:///tmp/x") }, { known("public.file-url", "file:///tmp/y") } } },
    { "web_uri_list_gives_a_link", { "text/uri-list" }, { { "text/uri-list", "https://example.com/page\r\n" } },
        { { known("public.url", "https://example.com/page") } } },
    { "mixed_uri_list_keeps_every_uri_in_order", { "text/uri-list" },
        { { "text/uri-list", "file:///tmp/a\r\nhttps://example.com/\r\n" } },
        { { known("public.file-url", "file:///tmp/a") }, { known("public.url", "https://example.com/") } } },
    { "moz_url_in_utf16_gives_link_and_title", { "text/x-moz-url", "UTF8_STRING" },
        { { "text/x-moz-url", utf16le(QStringLiteral("https://example.com/\nExample — Domain")) } },
        { { known("public.url", "https://example.com/"), known("public.url-name", "Example — Domain"),
            fetched("public.utf8-plain-text", { "UTF8_STRING" }) } } },
    { "moz_url_with_byte_order_mark", { "text/x-moz-url" },
        { { "text/x-moz-url", QByteArray("\xff\xfe", 2) + utf16le(QStringLiteral("https://a.example/\nA")) } },
        { { known("public.url", "https://a.example/"), known("public.url-name", "A") } } },
    { "moz_url_in_utf8_without_title", { "text/x-moz-url" }, { { "text/x-moz-url", "https://example.com/\n" } },
        { { known("public.url", "https://example.com/") } } },
    { "moz_title_joins_the_same_uri_of_the_list", { "text/uri-list", "text/x-moz-url" },
        { { "text/uri-list", "https://a.example/\r\n" }, { "text/x-moz-url", "https://a.example/\nA page" } },
        { { known("public.url", "https://a.example/"), known("public.url-name", "A page") } } },
    { "a_target_named_like_a_link_type_counts_once", { "text/uri-list", "public.url" },
        { { "text/uri-list", "https://a.example/\r\n" } }, { { known("public.url", "https://a.example/") } } },
    { "empty_uri_list_gives_nothing_of_its_own", { "text/uri-list", "UTF8_STRING" }, { { "text/uri-list", "\r\n" } },
        { { fetched("public.utf8-plain-text", { "UTF8_STRING" }) } } },
    { "password_hint_secret_is_concealed", { "UTF8_STRING", "x-kde-passwordManagerHint" },
        { { "x-kde-passwordManagerHint", "secret" } },
        { { fetched("public.utf8-plain-text", { "UTF8_STRING" }), known("org.nspasteboard.ConcealedType", "secret") } } },
    { "password_hint_of_another_value_is_its_own_type", { "UTF8_STRING", "x-kde-passwordManagerHint" },
        { { "x-kde-passwordManagerHint", "public" } },
        { { fetched("public.utf8-plain-text", { "UTF8_STRING" }), known("x-kde-passwordManagerHint", "public") } } },
    { "moz_titles_join_their_uris_by_lookup_and_the_first_title_wins", { "text/uri-list", "text/x-moz-url" },
        { { "text/uri-list", "https://b.example/\r\nhttps://a.example/\r\nhttps://c.example/\r\n" },
            { "text/x-moz-url", "https://a.example/\nA\nhttps://b.example/\nB\nhttps://a.example/\nA again" } },
        { { known("public.url", "https://b.example/"), known("public.url-name", "B") },
            { known("public.url", "https://a.example/"), known("public.url-name", "A") },
            { known("public.url", "https://c.example/") } } },
    { "unreadable_password_hint_counts_as_secret", { "UTF8_STRING", "x-kde-passwordManagerHint" }, {},
        { { fetched("public.utf8-plain-text", { "UTF8_STRING" }), known("org.nspasteboard.ConcealedType", "secret") } } },
};

class PlanPasteboardReadTest : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanPasteboardReadTest, Plans)
{
    const PlanCase& row = GetParam();
    // Comparing whole plans also covers the order of items, of types within an item and of targets
    // within a type.
    EXPECT_EQ(planPasteboardRead(row.offered, row.shaping), PasteboardReadPlan { row.expected });
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanPasteboardReadTest, testing::ValuesIn(kPlanCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ShapingTargetsTest, NamesTheUriListsAndThePasswordHintOnly)
{
    // The uri-list is offered twice on purpose; the result names it once, so its bytes would be
    // requested only once.
    const QStringList offered { "TARGETS", "UTF8_STRING", "text/uri-list", "image/png", "text/x-moz-url",
        "x-special/gnome-copied-files", "x-kde-passwordManagerHint", "text/uri-list" };
    EXPECT_EQ(shapingTargets(offered),
        QStringList({ "text/uri-list", "text/x-moz-url", "x-special/gnome-copied-files", "x-kde-passwordManagerHint" }));
}

TEST(ShapingTargetsTest, HintAndLinkTargetsSplitTheShapingTargets)
{
    const QStringList offered { "UTF8_STRING", "text/x-moz-url", "x-kde-passwordManagerHint", "text/uri-list",
        "x-special/gnome-copied-files" };
    // Both functions keep the order of the offer. Together they cover the four targets that
    // shapingTargets names, which lets the hint be read before, and separately from, the links.
    EXPECT_EQ(hintTargets(offered), QStringList({ "x-kde-passwordManagerHint" }));
    EXPECT_EQ(linkTargets(offered), QStringList({ "text/x-moz-url", "text/uri-list", "x-special/gnome-copied-files" }));
}

// Before the decision to take content, only the hint is read: the plan then
// leaves the links out and says so.
TEST(PlanPasteboardReadTest, PendingLinksAreLeftOutAndFlagged)
{
    const QStringList offered { "UTF8_STRING", "text/uri-list", "x-kde-passwordManagerHint" };
    // Only the hint's bytes are passed, as they would be at that stage. Pending is what tells the
    // planner that the uri-list was not read yet, as opposed to read without result.
    const PasteboardReadPlan pending = planPasteboardRead(offered, { { "x-kde-passwordManagerHint", "secret" } }, LinkReading::Pending);
    EXPECT_TRUE(pending.hasUnreadLinks);
    // The public.file-url is missing from these types, so while the flag is set they do not
    // describe the whole content.
    EXPECT_EQ(pending.itemTypes(), (std::vector<QStringList> { { "public.utf8-plain-text", "org.nspasteboard.ConcealedType" } }));

    const PasteboardReadPlan read = planPasteboardRead(offered,
        { { "x-kde-passwordManagerHint", "secret" }, { "text/uri-list", "file:///tmp/a\r\n" } }, LinkReading::Done);
    EXPECT_FALSE(read.hasUnreadLinks);
    // The file type stands where text/uri-list was offered, between the text and the hint.
    EXPECT_EQ(read.itemTypes(),
        (std::vector<QStringList> { { "public.utf8-plain-text", "public.file-url", "org.nspasteboard.ConcealedType" } }));

    // Pending alone does not raise the flag: with no link target in the offer there is nothing
    // left to read.
    EXPECT_FALSE(planPasteboardRead({ "UTF8_STRING" }, {}, LinkReading::Pending).hasUnreadLinks);
}

struct HintCase {
    const char* name;
    // The raw bytes as an owner might send them. Values with NULs give their length explicitly,
    // because a QByteArray built from a plain literal ends at the first NUL.
    QByteArray value;
    bool isConcealing;
};

// NULs at the end are ignored, then ASCII blanks and line ends around the word, and what remains
// must equal "secret" in any case. So "secret", a blank and a NUL, 8 bytes in all, still conceals.
// A NUL in front, a blank inside or the two bytes 0xC2 0xA0, a no-break space in UTF-8, leave a
// different word and do not. An empty value does not conceal either, unlike a hint that could not
// be read.
const HintCase kHintCases[] = {
    { "lower_case", "secret", true },
    { "upper_case", "SECRET", true },
    { "mixed_case", "Secret", true },
    { "echo_line_feed", "secret\n", true },
    { "trailing_nul", QByteArray("secret\0", 7), true },
    { "several_trailing_nuls", QByteArray("secret\0\0\0", 9), true },
    { "surrounding_blanks", " \tsecret \r\n", true },
    { "blank_then_nul", QByteArray("secret \0", 8), true },
    { "public", "public", false },
    { "longer_word", "secretive", false },
    { "split_word", "sec ret", false },
    { "two_lines", "secret\nsecret", false },
    { "leading_nul", QByteArray("\0secret", 7), false },
    { "empty", "", false },
    { "non_ascii_blank", "\xc2\xa0secret", false },
};

class PasswordHintTest : public testing::TestWithParam<HintCase> {};

TEST_P(PasswordHintTest, ReadsTheHint)
{
    EXPECT_EQ(isConcealingPasswordHint(GetParam().value), GetParam().isConcealing);
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordHintTest, testing::ValuesIn(kHintCases),
    [](const auto& row) { return std::string(row.param.name); });

// Resolving the plan: which targets are asked for, and in what order.
class ResolveReadTest : public testing::Test {
protected:
    // A fetcher has three kinds of answer: bytes, an empty optional when the owner refuses the
    // target, and an error. The first two let the reading go on, the error ends it. The lambda
    // reads the fixture's members when it is called, so a test may change m_answers or m_failing
    // up to that moment.
    TargetFetcher fetcher()
    {
        return [this](const QString& target) -> Result<std::optional<QByteArray>> {
            // Noted before the answer is chosen, so refused and failing requests are recorded as
            // well.
            m_asked.append(target);
            if (m_failing == target)
                return pasteboardError(PasteboardErrorCode::Timeout, "hung");
            // Tests for the key and not for empty bytes, to keep a refusal apart from a target
            // that answers with nothing.
            if (!m_answers.contains(target))
                return std::optional<QByteArray> {};
            return std::optional<QByteArray>(m_answers.value(target));
        };
    }

    // Two items: the first mixes types to be fetched with one already known, the second is known
    // throughout, so the tests can tell requests from bytes that the plan carries.
    PasteboardReadPlan m_plan { { { fetched("public.utf8-plain-text", { "text/plain;charset=utf-8", "UTF8_STRING" }),
                                      fetched("public.html", { "text/html" }), known("org.nspasteboard.ConcealedType", "secret") },
        { known("public.file-url", "file:///tmp/b") } } };
    // Has no entry for text/plain;charset=utf-8, the first target of the UTF-8 text, so reading
    // that type has to fall back to UTF8_STRING.
    QHash<QString, QByteArray> m_answers { { "UTF8_STRING", "text" }, { "text/html", "<b>x</b>" } };
    // Names the one target that answers with a timeout; it wins over an entry in m_answers.
    QString m_failing;
    QStringList m_asked;
};

TEST_F(ResolveReadTest, AsksOnlyForWantedTypesInWantedOrderFallingBackOnRefusal)
{
    const auto items = resolvePasteboardRead(m_plan, { { "public.html", "public.utf8-plain-text" }, {} }, fetcher());
    ASSERT_TRUE(items);
    // HTML is wanted first and answers at once. The text then tries its first target, is refused,
    // and goes on to UTF8_STRING. The concealed type is in the plan but not wanted, and it is
    // known anyway, so it adds no request.
    EXPECT_EQ(m_asked, QStringList({ "text/html", "text/plain;charset=utf-8", "UTF8_STRING" }));
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0], SystemPasteboardItem({ { "public.html", "<b>x</b>" }, { "public.utf8-plain-text", "text" } }));
    EXPECT_EQ((*items)[1], SystemPasteboardItem());
}

TEST_F(ResolveReadTest, KnownBytesNeedNoRequestAndUnknownTypesGiveNothing)
{
    // Asks for more than the plan holds: public.png is not in the first item, and there is no
    // third item at all. Neither is an error, and the result has as many items as were wanted,
    // here 3 for a plan of 2.
    const auto items = resolvePasteboardRead(m_plan,
        { { "org.nspasteboard.ConcealedType", "public.png" }, { "public.file-url" }, { "public.text" } }, fetcher());
    ASSERT_TRUE(items);
    EXPECT_TRUE(m_asked.isEmpty());
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0], SystemPasteboardItem({ { "org.nspasteboard.ConcealedType", "secret" } }));
    EXPECT_EQ((*items)[1], SystemPasteboardItem({ { "public.file-url", "file:///tmp/b" } }));
    EXPECT_EQ((*items)[2], SystemPasteboardItem());
}

TEST_F(ResolveReadTest, AllTargetsRefusedLeavesTheTypeOut)
{
    // Every target is now refused. The type is then left out rather than given with empty bytes,
    // and the reading as a whole still succeeds.
    m_answers.clear();
    const auto items = resolvePasteboardRead(m_plan, { { "public.utf8-plain-text", "public.html" } }, fetcher());
    ASSERT_TRUE(items);
    EXPECT_EQ((*items)[0], SystemPasteboardItem());
}

TEST_F(ResolveReadTest, AFailingRequestEndsTheReading)
{
    m_failing = "text/html";
    const auto items = resolvePasteboardRead(m_plan, { { "public.html", "public.utf8-plain-text" } }, fetcher());
    ASSERT_FALSE(items);
    EXPECT_TRUE(hasCode(items.error(), PasteboardErrorCode::Timeout));
    // The list stops at the failing target: the text wanted after it is not requested, and no
    // partial items are returned.
    EXPECT_EQ(m_asked, QStringList({ "text/html" }));
}

TEST_F(ResolveReadTest, Latin1StringBecomesUtf8)
{
    const PasteboardReadPlan plan { { { fetched("public.utf8-plain-text", { "STRING" }, true) } } };
    // The byte 0xE9 is é in Latin-1 and no valid UTF-8 on its own. Converted, it becomes 0xC3
    // 0xA9, so 4 bytes from the owner give 5 bytes of text.
    m_answers = { { "STRING", QByteArray("caf\xe9", 4) } };
    const auto items = resolvePasteboardRead(plan, { { "public.utf8-plain-text" } }, fetcher());
    ASSERT_TRUE(items);
    EXPECT_EQ((*items)[0].data("public.utf8-plain-text"), QStringLiteral("café").toUtf8());
}

// Of a picture offered in many formats, one is asked for: the most wanted
// that gives bytes.
struct PictureCase {
    const char* name;
    QStringList offered;
    // What the owner gives for a target. A target missing here is refused, while one with an empty
    // value answers without bytes; both make the reading try the next rendering.
    QHash<QString, QByteArray> answers;
    // Every request in order, including those that brought nothing, so a case also proves which
    // renderings were left alone.
    QStringList asked;
    SystemPasteboardItem expected;
};

void PrintTo(const PictureCase& row, std::ostream* out) { *out << row.name; }

// Everything here beyond the first four names is a rendering of the same picture, even text/ico,
// whose name does not start with image/.
const QStringList kGimpImageTargets { "TIMESTAMP", "TARGETS", "MULTIPLE", "SAVE_TARGETS", "image/png", "image/bmp",
    "image/x-bmp", "image/x-MS-bmp", "image/x-icon", "image/x-ico", "image/x-win-bitmap", "image/vnd.microsoft.icon",
    "application/ico", "image/ico", "image/icon", "text/ico", "image/tiff", "image/jpeg" };

// PNG is tried first and JPEG before TIFF, whatever the offer's order; among other formats the
// first offered is tried first. The offer TIFF, PNG, JPEG with PNG refused thus asks for PNG, then
// JPEG, and never for TIFF. The picture is requested at the place of its first rendering: for
// HTML, BMP, UTF8_STRING, PNG the requests are HTML, PNG, UTF8_STRING, with PNG in the place of
// BMP. Drawings such as SVG and EMF do not compete and are read besides.
const PictureCase kPictureCases[] = {
    { "gimp_offer_gives_its_png_alone", kGimpImageTargets,
        { { "image/png", "png" }, { "image/bmp", "bmp" }, { "image/x-icon", "ico" }, { "image/tiff", "tiff" },
            { "image/jpeg", "jpeg" } },
        { "image/png" }, { { "public.png", "png" } } },
    { "a_refused_png_falls_back_to_jpeg_before_tiff", { "image/tiff", "image/png", "image/jpeg" },
        { { "image/tiff", "tiff" }, { "image/jpeg", "jpeg" } }, { "image/png", "image/jpeg" }, { { "public.jpeg", "jpeg" } } },
    { "an_empty_rendering_counts_as_none", { "image/tiff", "image/bmp" }, { { "image/tiff", "" }, { "image/bmp", "bmp" } },
        { "image/tiff", "image/bmp" }, { { "image/bmp", "bmp" } } },
    { "of_other_formats_the_first_offered_is_read", { "image/x-MS-bmp", "image/bmp", "text/ico" },
        { { "image/x-MS-bmp", "bmp" }, { "image/bmp", "bmp" }, { "text/ico", "ico" } }, { "image/x-MS-bmp" },
        { { "image/x-MS-bmp", "bmp" } } },
    { "drawings_are_read_beside_the_picture", { "image/svg+xml", "image/png", "image/x-emf" },
        { { "image/svg+xml", "<svg/>" }, { "image/png", "png" }, { "image/x-emf", "emf" } },
        { "image/svg+xml", "image/png", "image/x-emf" },
        { { "image/svg+xml", "<svg/>" }, { "public.png", "png" }, { "image/x-emf", "emf" } } },
    { "the_picture_is_read_where_its_first_rendering_stands", { "text/html", "image/bmp", "UTF8_STRING", "image/png" },
        { { "text/html", "<img>" }, { "image/bmp", "bmp" }, { "UTF8_STRING", "caption" }, { "image/png", "png" } },
        { "text/html", "image/png", "UTF8_STRING" },
        { { "public.html", "<img>" }, { "public.utf8-plain-text", "caption" }, { "public.png", "png" } } },
    { "no_rendering_with_bytes_gives_no_picture", { "image/png", "image/jpeg", "UTF8_STRING" },
        { { "image/png", "" }, { "UTF8_STRING", "text" } }, { "image/png", "image/jpeg", "UTF8_STRING" },
        { { "public.utf8-plain-text", "text" } } },
};

class ResolvePictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(ResolvePictureTest, ReadsOneRendering)
{
    const PictureCase& row = GetParam();
    // No shaping bytes are needed, since no row offers a link target or a password hint.
    const PasteboardReadPlan plan = planPasteboardRead(row.offered, {});
    QStringList asked;
    // Wants every type that the plan lists, renderings included, so the choice of a single one is
    // left to resolvePasteboardRead and not made by the test.
    const auto items = resolvePasteboardRead(plan, plan.itemTypes(), [&](const QString& target) -> Result<std::optional<QByteArray>> {
        asked.append(target);
        if (!row.answers.contains(target))
            return std::optional<QByteArray> {};
        return std::optional<QByteArray>(row.answers.value(target));
    });
    ASSERT_TRUE(items);
    EXPECT_EQ(asked, row.asked);
    // Without links an offer makes one item, so the whole result is compared with a vector of one.
    EXPECT_EQ(*items, std::vector<SystemPasteboardItem> { row.expected });
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolvePictureTest, testing::ValuesIn(kPictureCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
