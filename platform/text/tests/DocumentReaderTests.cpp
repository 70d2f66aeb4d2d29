/*
 * Feeds byte arrays to readDocument and checks that the content alone decides how they are read:
 * as RTF, as HTML, or refused with an error code. The rows of one table hold either the expected
 * text or the expected error, and one parameterised test branches on which of the two is there.
 */
#include <Platform/DocumentReader.h>

#include <Platform/TextError.h>

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <variant>

namespace Platform {
namespace {

struct DocumentCase {
    const char* name;
    QByteArray bytes;
    std::variant<AttributedString, TextError> expected;
    friend void PrintTo(const DocumentCase& row, std::ostream* out) { *out << row.name; }
};

// The flattened RTFD row passes its length, 12, because the literal holds zero bytes and a length
// taken from the string would stop after four characters.
const DocumentCase kCases[] = {
    { "rtf", "{\\rtf1 {\\b x}}", AttributedString("x", attr().bold()) },
    { "truncated_rtf", "\n{\\rtf1 cut", AttributedString("cut") },
    { "rtf_error_is_passed_on", "{\\rtf1 " + QByteArray(200, '{'), TextError::NestingTooDeep },
    { "flattened_rtfd", QByteArray("rtfd\0\0\0\0\3\0\0\0", 12), TextError::RtfdNotSupported },
    { "html_document", "<!DOCTYPE html><html><body><i>x</i></body></html>", AttributedString("x", attr().italic()) },
    { "html_fragment_after_white_space", "\r\n  <meta charset='utf-8'><b>y</b>", AttributedString("y", attr().bold()) },
    { "html_after_a_byte_order_mark", "\xEF\xBB\xBF<p>z</p>", AttributedString("z") },
    { "plain_text", "Hello <b>", TextError::UnknownDocument },
    { "text_starting_with_a_bracket", "<3 x", TextError::UnknownDocument },
    { "empty", "", TextError::UnknownDocument },
};

class DocumentReaderTest : public testing::TestWithParam<DocumentCase> { };

TEST_P(DocumentReaderTest, ReadsByContent)
{
    const Result<AttributedString> result = readDocument(GetParam().bytes);
    if (const auto* text = std::get_if<AttributedString>(&GetParam().expected)) {
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result.value(), *text);
    } else {
        // The assertion ends the test here on success, so error() is read from a failed result
        // only.
        ASSERT_FALSE(result);
        EXPECT_TRUE(hasCode(result.error(), std::get<TextError>(GetParam().expected))) << result.error().description();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentReaderTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Platform
