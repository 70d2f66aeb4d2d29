/*
 * Checks how a template string is cut into plain runs and {kind:value} tokens, whether or not the
 * token stands for something that can be shown. Each table row holds a text and the ordered pieces
 * expected from it, and one parameterised test cuts and compares them. Text that does not form a
 * complete token stays in the plain runs as written.
 */
#include <TolvanUI/TextTemplate.h>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

struct TemplateCase {
    const char* name;
    QString text;
    QList<TemplatePiece> pieces;
};

// The first colon ends the kind and later ones belong to the value: {key:cmd:shift} gives "key"
// and "cmd:shift". Without a closing brace, or with an empty value or a space in it, the braces
// stay as text. No empty runs are made, so {icon:a}{icon:b} is exactly two pieces and an empty
// text gives none. An emoji takes two UTF-16 units, which must not shift the cut that follows it.
const TemplateCase kTemplateCases[] = {
    { "empty", QString(), {} },
    { "plain_only", QStringLiteral("Copy"), { PlainPiece { QStringLiteral("Copy") } } },
    { "trailing_icon", QStringLiteral("Enable Direct Paste {icon:chevron.right}"),
        { PlainPiece { QStringLiteral("Enable Direct Paste ") }, TokenPiece { QStringLiteral("icon"), QStringLiteral("chevron.right") } } },
    { "leading_icon", QStringLiteral("{icon:icloud.slash.fill} Enable iCloud Sync"),
        { TokenPiece { QStringLiteral("icon"), QStringLiteral("icloud.slash.fill") }, PlainPiece { QStringLiteral(" Enable iCloud Sync") } } },
    { "icon_between_words", QStringLiteral("Made with {icon:heart} by Tolvan Team"),
        { PlainPiece { QStringLiteral("Made with ") }, TokenPiece { QStringLiteral("icon"), QStringLiteral("heart") },
            PlainPiece { QStringLiteral(" by Tolvan Team") } } },
    { "token_only", QStringLiteral("{icon:heart}"), { TokenPiece { QStringLiteral("icon"), QStringLiteral("heart") } } },
    { "adjacent_tokens", QStringLiteral("{icon:a}{icon:b}"),
        { TokenPiece { QStringLiteral("icon"), QStringLiteral("a") }, TokenPiece { QStringLiteral("icon"), QStringLiteral("b") } } },
    { "other_kind_is_a_token_too", QStringLiteral("a {key:cmd:shift} b"),
        { PlainPiece { QStringLiteral("a ") }, TokenPiece { QStringLiteral("key"), QStringLiteral("cmd:shift") },
            PlainPiece { QStringLiteral(" b") } } },
    { "dotted_kind", QStringLiteral("{sf.symbol:x}"), { TokenPiece { QStringLiteral("sf.symbol"), QStringLiteral("x") } } },
    { "unicode_word_characters", QStringLiteral("{icône:cœur}"), { TokenPiece { QStringLiteral("icône"), QStringLiteral("cœur") } } },
    { "no_value_is_plain", QStringLiteral("{icon:}"), { PlainPiece { QStringLiteral("{icon:}") } } },
    { "space_in_value_is_plain", QStringLiteral("{icon:a b}"), { PlainPiece { QStringLiteral("{icon:a b}") } } },
    { "unclosed_is_plain", QStringLiteral("{icon:heart"), { PlainPiece { QStringLiteral("{icon:heart") } } },
    { "outside_the_bmp_is_cut_in_utf16", QStringLiteral(u"😀{icon:heart}𝄞 x"),
        { PlainPiece { QStringLiteral(u"😀") }, TokenPiece { QStringLiteral("icon"), QStringLiteral("heart") },
            PlainPiece { QStringLiteral(u"𝄞 x") } } },
    { "format_directives_stay_plain", QStringLiteral("%@ {icon:globe} 100%"),
        { PlainPiece { QStringLiteral("%@ ") }, TokenPiece { QStringLiteral("icon"), QStringLiteral("globe") },
            PlainPiece { QStringLiteral(" 100%") } } },
};

void PrintTo(const TemplateCase& row, std::ostream* out) { *out << row.name; }

class TextTemplateTest : public testing::TestWithParam<TemplateCase> { };

TEST_P(TextTemplateTest, CutsIntoPiecesAndTokens)
{
    // Number and order of the pieces count as well as their content.
    EXPECT_TRUE(TextTemplate(GetParam().text).pieces() == GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Templates, TextTemplateTest, testing::ValuesIn(kTemplateCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
