/*
 * Checks, case by case, which clipboard contents PreparedCapture::isQuickToPrepare accepts for
 * preparation in place. Each QuickCase pairs a list of items built by itemOf with the expected
 * answer, and the one parameterized test compares the two.
 */
#include <TolvanCore/PreparedCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using TolvanCore::PasteboardItem;
using TolvanCore::PreparedCapture;

// Builds one item that carries every given representation, so a case can offer plain text and a
// richer type together.
PasteboardItem itemOf(const std::vector<std::pair<QString, QByteArray>>& types)
{
    PasteboardItem item;
    for (const auto& [type, bytes] : types)
        item.setData(bytes, type);
    return item;
}

struct QuickCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    std::string name;
    std::vector<PasteboardItem> items;
    bool quick;
};

class PreparedCaptureQuickTest : public testing::TestWithParam<QuickCase> { };

// Clipboard content is outside input: only what cannot be made to cost is
// prepared on the main thread; anything parsed, decoded, measured or large
// goes to the worker queue.
TEST_P(PreparedCaptureQuickTest, OnlySmallPlainTextIsPreparedInPlace)
{
    EXPECT_EQ(PreparedCapture::isQuickToPrepare(GetParam().items), GetParam().quick);
}

const QString kPlain = QStringLiteral("public.utf8-plain-text");

// The bound is inclusive: 16 * 1024 = 16384 bytes are still quick, 16385 are not. Small plain text
// does not help when a richer type sits beside it or a second item follows, and an empty list is
// not quick either.
INSTANTIATE_TEST_SUITE_P(Copies, PreparedCaptureQuickTest,
    testing::Values(QuickCase { "ShortText", { itemOf({ { kPlain, "Meeting notes" } }) }, true },
        QuickCase { "Link", { itemOf({ { kPlain, "https://example.org/a" } }) }, true },
        QuickCase { "TextAtTheBound", { itemOf({ { kPlain, QByteArray(16 * 1024, 'a') } }) }, true },
        QuickCase { "TextPastTheBound", { itemOf({ { kPlain, QByteArray(16 * 1024 + 1, 'a') } }) }, false },
        QuickCase { "RichText", { itemOf({ { kPlain, "Hi" }, { QStringLiteral("public.rtf"), "{\\rtf1 Hi}" } }) }, false },
        QuickCase { "Html", { itemOf({ { kPlain, "Hi" }, { QStringLiteral("public.html"), "<b>Hi</b>" } }) }, false },
        QuickCase { "Image", { itemOf({ { QStringLiteral("public.png"), "\x89PNG" } }) }, false },
        QuickCase { "File", { itemOf({ { QStringLiteral("public.file-url"), "file:///tmp/fifo" } }) }, false },
        QuickCase { "TwoItems", { itemOf({ { kPlain, "a" } }), itemOf({ { kPlain, "b" } }) }, false },
        QuickCase { "Nothing", {}, false }),
    [](const testing::TestParamInfo<QuickCase>& copy) { return copy.param.name; });

} // namespace
