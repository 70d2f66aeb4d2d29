#include <TolvanApp/Shell/CommandLine.h>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan {
namespace {

using Action = CommandLine::Action;

struct Case {
    const char* name;
    QStringList arguments;
    Action action;
    // The link handed on, or a part of the problem's line.
    const char* detail;
};

const Case kCases[] = {
    { "nothing_starts", {}, Action::Start, "" },
    { "link_goes_to_the_running_program", { "tolvan://about" }, Action::OpenLink, "tolvan://about" },
    { "link_without_host", { "tolvan:preferences" }, Action::OpenLink, "tolvan:preferences" },
    { "link_that_the_program_ignores_is_still_a_link", { "tolvan://nothing" }, Action::OpenLink, "tolvan://nothing" },
    { "link_with_more_arguments", { "tolvan://about", "x" }, Action::UsageError, "link" },
    // The scheme is compared exactly, as the running Tolvan compares it.
    { "capital_scheme_is_another_scheme", { "TOLVAN://about" }, Action::UsageError,
        "\"TOLVAN://about\" is a link of another scheme; only tolvan: links are taken" },
    { "web_link_is_another_scheme", { "https://example.org" }, Action::UsageError,
        "\"https://example.org\" is a link of another scheme; only tolvan: links are taken" },
    { "link_without_slashes_is_another_scheme", { "mailto:someone@example.org" }, Action::UsageError,
        "link of another scheme" },
    { "other_link_with_more_arguments", { "file:///tmp/a", "x" }, Action::UsageError, "link of another scheme" },
    { "scheme_starts_with_a_letter", { "1tolvan://about" }, Action::UsageError, "unknown command" },
    { "mistyped_command", { "list-pinbaords" }, Action::UsageError, "unknown command \"list-pinbaords\"" },
    { "unknown_command", { "frobnicate" }, Action::UsageError, "unknown command \"frobnicate\"" },
    { "unknown_command_with_arguments", { "frobnicate", "a", "b" }, Action::UsageError, "\"frobnicate\"" },
    { "empty_command", { "" }, Action::UsageError, "unknown command \"\"" },
    { "help", { "--help" }, Action::Help, "" },
    { "short_help", { "-h" }, Action::Help, "" },
    { "unknown_option", { "--version" }, Action::UsageError, "unknown option \"--version\"" },
    { "sync_password", { "sync-password" }, Action::SyncPassword, "" },
    { "sync_password_takes_nothing_more", { "sync-password", "x" }, Action::UsageError, "sync-password" },
    { "stack", { "stack" }, Action::ToggleStack, "" },
    { "stack_takes_nothing_more", { "stack", "x" }, Action::UsageError, "stack" },
    { "automation_command", { "get-item", "L", "0" }, Action::Automation, "" },
    // Its arguments are the automation command line's to judge.
    { "automation_command_alone", { "add-item" }, Action::Automation, "" },
};

class CommandLineTest : public testing::TestWithParam<Case> { };

TEST_P(CommandLineTest, ReadsWhatTheArgumentsAskFor)
{
    const Case& row = GetParam();
    const CommandLine parsed = CommandLine::parse(row.arguments);
    EXPECT_EQ(parsed.action, row.action);
    if (row.action == Action::OpenLink)
        EXPECT_EQ(parsed.link, QString::fromUtf8(row.detail));
    else
        EXPECT_TRUE(parsed.link.isEmpty());
    if (row.action == Action::UsageError)
        EXPECT_TRUE(parsed.problem.contains(QString::fromUtf8(row.detail))) << parsed.problem.toStdString();
    else
        EXPECT_TRUE(parsed.problem.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
