/*
 * Table of links and the command each one stands for. Every row becomes a test of its own, which
 * hands the link's text to urlCommand() and compares the result, where nullopt means that the link
 * is ignored.
 */
#include <TolvanApp/Shell/URLCommand.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Tolvan {
namespace {

struct Case {
    // Ends up in the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* link;
    std::optional<URLCommand> expected;
};

const Case kCases[] = {
    { "host_with_further_path_opens_settings", "tolvan://preferences/x", URLCommand::OpenSettings },
    { "path_without_host_opens_settings", "tolvan:preferences", URLCommand::OpenSettings },
    { "about_host_shows_about", "tolvan://about", URLCommand::ShowAbout },
    { "capital_scheme_is_ignored", "TOLVAN://about", std::nullopt },
    { "mixed_case_scheme_is_ignored", "Tolvan://preferences", std::nullopt },
    { "neither_host_nor_path", "tolvan://", std::nullopt },
    { "other_host", "tolvan://settings", std::nullopt },
    { "host_is_compared_exactly", "tolvan://About", std::nullopt },
    { "other_scheme_same_host", "https://about", std::nullopt },
    { "scheme_prefix_of_longer_scheme", "tolvanx://about", std::nullopt },
    { "no_scheme", "about", std::nullopt },
    { "empty", "", std::nullopt },
    { "malformed", "tolvan://ab out[", std::nullopt },
};

class URLCommandTest : public testing::TestWithParam<Case> { };

TEST_P(URLCommandTest, ReadsTheCommand)
{
    // The link goes in as text. QUrl lower-cases a scheme, so after parsing the rows with capitals
    // would look like valid ones.
    EXPECT_EQ(urlCommand(QString::fromUtf8(GetParam().link)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Links, URLCommandTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
