#include <Platform/TextFormat.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Platform;

namespace {

struct FormatCase {
    const char* name;
    std::string format;
    std::vector<FormatArgument> arguments;
    std::string expected;
};

const FormatCase kFormatCases[] = {
    { "no_directive", "Copy", {}, "Copy" },
    { "empty_format", "", { "unused" }, "" },
    { "text_argument", "Are you sure you want to delete \"%@\"?", { "Work" }, "Are you sure you want to delete \"Work\"?" },
    { "integer_as_text", "Version %@", { 42 }, "Version 42" },
    { "negative_integer", "%@", { -7 }, "-7" },
    { "decimal", "%d of %i", { 3, 4 }, "3 of 4" },
    { "length_modifiers", "%ld %lld %lu %zd %qd", { 1, 2, 3, 4, 5 }, "1 2 3 4 5" },
    { "text_for_integer_directive", "%d files", { "many" }, "many files" },
    { "escaped_percent", "100%% sure", {}, "100% sure" },
    { "trailing_percent", "100%", {}, "100%" },
    { "percent_space", "100% of %@", { "it" }, "100% of it" },
    { "unknown_directive", "%z and %s and %x and %f", { "a", "b" }, "%z and %s and %x and %f" },
    { "missing_argument", "%@ %@", { "one" }, "one " },
    { "no_arguments", "%@, %d, %1$@", {}, ", , " },
    { "positional", "%2$@ before %1$@", { "a", "b" }, "b before a" },
    { "positional_repeated", "%1$@%1$@", { "ab" }, "abab" },
    { "positional_past_end", "%1$@ %2$@", { "only" }, "only " },
    { "positional_zero_is_literal", "%0$@", { "a" }, "%0$@" },
    { "positional_too_long_is_literal", "%1234$@", { "a" }, "%1234$@" },
    { "positional_without_conversion", "%1$", { "a" }, "%1$" },
    { "positional_integer", "%1$d", { 9 }, "9" },
    { "plural_without_context_is_literal", "%#@items@", { 2 }, "%#@items@" },
    { "inline_symbol_untouched", "Made with {icon:heart} by %@", { "us" }, "Made with {icon:heart} by us" },
    { "utf8_around_directive", "“%@” — ok", { "Zürich" }, "“Zürich” — ok" },
    { "argument_with_directives_not_reparsed", "%@", { "%@ %d %%" }, "%@ %d %%" },
    { "huge_unsigned", "%@", { UINT64_MAX }, "18446744073709551615" },
};

void PrintTo(const FormatCase& row, std::ostream* out) { *out << row.name; }

class FormatTextTest : public testing::TestWithParam<FormatCase> { };

TEST_P(FormatTextTest, Formats)
{
    const auto& param = GetParam();
    EXPECT_EQ(formatText(param.format, param.arguments), param.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTextTest, testing::ValuesIn(kFormatCases),
    [](const auto& row) { return std::string(row.param.name); });

class PluralFormatTest : public testing::Test {
protected:
    std::string format(std::string_view text, std::vector<FormatArgument> arguments, std::string_view locale = "en")
    {
        const auto rules = PluralRules::forLocale(locale);
        return formatText(text, arguments, PluralContext { rules, m_variables });
    }

    PluralVariables m_variables {
        { "items", { { "one", "%d item" }, { "other", "%d items" } } },
        { "files", { { "one", "%d file" }, { "few", "%d files (few)" }, { "many", "%d files (many)" }, { "other", "%d files (other)" } } },
        { "only_one", { { "one", "just one" } } },
        { "nested", { { "other", "%#@items@ and %@ and %2$@" } } },
    };
};

TEST_F(PluralFormatTest, EnglishFormsFollowTheCount)
{
    EXPECT_EQ(format("%#@items@", { 0 }), "0 items");
    EXPECT_EQ(format("%#@items@", { 1 }), "1 item");
    EXPECT_EQ(format("%#@items@", { 2 }), "2 items");
    EXPECT_EQ(format("%#@items@", { 5 }), "5 items");
}

TEST_F(PluralFormatTest, FormsComeFromTheLanguagesRules)
{
    EXPECT_EQ(format("%#@files@", { 1 }, "ru"), "1 file");
    EXPECT_EQ(format("%#@files@", { 3 }, "ru"), "3 files (few)");
    EXPECT_EQ(format("%#@files@", { 5 }, "ru"), "5 files (many)");
    EXPECT_EQ(format("%#@files@", { 21 }, "ru"), "21 file");
}

TEST_F(PluralFormatTest, VariablesTakeArgumentsInTurnAndByPosition)
{
    EXPECT_EQ(format("%#@items@ in %#@files@", { 1, 2 }), "1 item in 2 files (other)");
    EXPECT_EQ(format("%2$#@items@, %1$@", { "x", 1 }), "1 item, x");
}

TEST_F(PluralFormatTest, MissingCategoryFallsBackToOtherAndThenToEmpty)
{
    EXPECT_EQ(format("[%#@files@]", { 2 }), "[2 files (other)]");
    EXPECT_EQ(format("[%#@only_one@]", { 2 }), "[]");
}

TEST_F(PluralFormatTest, MissingArgumentRendersEmpty)
{
    EXPECT_EQ(format("[%#@items@]", {}), "[]");
}

TEST_F(PluralFormatTest, TextArgumentCountsWhenItIsANumberElseTakesOther)
{
    EXPECT_EQ(format("%#@items@", { "1" }), "1 item");
    EXPECT_EQ(format("%#@items@", { "one" }), "one items");
}

TEST_F(PluralFormatTest, UnknownOrMalformedVariableStaysLiteral)
{
    EXPECT_EQ(format("%#@unknown@ %#@items", { 1 }), "%#@unknown@ %#@items");
    EXPECT_EQ(format("%#items", { 1 }), "%#items");
}

TEST_F(PluralFormatTest, FormSeesOnlyItsCountAndNoVariables)
{
    // A form that names a variable or another argument cannot recurse or
    // reach past the one argument it was given.
    EXPECT_EQ(format("%#@nested@", { 3, "second" }), "%#@items@ and 3 and ");
}

} // namespace
