#include <TolvanApp/Shell/AutomationCommandLine.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Tolvan::AutomationCommandLine {
namespace {

using Command = Request::Command;

struct Case {
    const char* name;
    QStringList arguments;
    // The call asked for, or none when the arguments are refused.
    std::optional<Request> request;
    // A part of the refusal's line.
    const char* problem;
};

const Case kCases[] = {
    { "list_pinboards", { "list-pinboards" }, Request { Command::ListPinboards, {}, 0, {}, ItemType::unknown }, "" },
    { "list_pinboards_takes_nothing_more", { "list-pinboards", "x" }, std::nullopt, "list-pinboards: wrong number" },
    { "get_item", { "get-item", "L", "3" }, Request { Command::GetItem, "L", 3, {}, ItemType::unknown }, "" },
    // The running Tolvan answers the failure code for it, with its line.
    { "get_item_negative_index", { "get-item", "L", "-1" }, Request { Command::GetItem, "L", -1, {}, ItemType::unknown },
        "" },
    { "get_item_word_index", { "get-item", "L", "first" }, std::nullopt, "whole number" },
    { "get_item_empty_index", { "get-item", "L", "" }, std::nullopt, "whole number" },
    { "get_item_without_index", { "get-item", "L" }, std::nullopt, "get-item: wrong number" },
    { "get_item_empty_list", { "get-item", "", "0" }, std::nullopt, "get-item: the list identifier is empty" },
    { "add_item", { "add-item", "L", "some text" }, Request { Command::AddItem, "L", 0, "some text", ItemType::unknown },
        "" },
    { "add_item_keeps_spaces_and_lines", { "add-item", "L", " two\nlines " },
        Request { Command::AddItem, "L", 0, " two\nlines ", ItemType::unknown }, "" },
    { "add_item_empty_text", { "add-item", "L", "" }, std::nullopt, "the text is empty" },
    { "add_item_empty_list", { "add-item", "", "text" }, std::nullopt, "add-item: the list identifier is empty" },
    { "add_item_two_texts", { "add-item", "L", "a", "b" }, std::nullopt, "add-item: wrong number" },
    { "add_item_alone", { "add-item" }, std::nullopt, "add-item: wrong number" },
    { "get_latest_text", { "get-latest", "L", "text" }, Request { Command::GetLatest, "L", 0, {}, ItemType::text }, "" },
    { "get_latest_link", { "get-latest", "L", "link" }, Request { Command::GetLatest, "L", 0, {}, ItemType::link }, "" },
    { "get_latest_other_kind", { "get-latest", "L", "image" }, std::nullopt, "neither text nor link" },
    { "get_latest_kind_is_exact", { "get-latest", "L", "Text" }, std::nullopt, "neither text nor link" },
    { "unknown_command", { "list-pinbaords" }, std::nullopt, "unknown command \"list-pinbaords\"" },
};

class AutomationCommandLineTest : public testing::TestWithParam<Case> { };

TEST_P(AutomationCommandLineTest, ReadsTheCallOrSaysWhatIsWrong)
{
    const Case& row = GetParam();
    const auto parsed = parse(row.arguments);
    if (row.request) {
        ASSERT_TRUE(std::holds_alternative<Request>(parsed)) << std::get<UsageProblem>(parsed).text.toStdString();
        EXPECT_EQ(std::get<Request>(parsed), *row.request);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<UsageProblem>(parsed));
    const QString& problem = std::get<UsageProblem>(parsed).text;
    EXPECT_TRUE(problem.contains(QString::fromUtf8(row.problem))) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Arguments, AutomationCommandLineTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan::AutomationCommandLine
