#include <Platform/Locale.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace Platform;

namespace {

struct PosixCase {
    const char* name;
    const char* posix;
    const char* locale;
};

const PosixCase kPosixCases[] = {
    { "plain", "de", "de" },
    { "territory", "de_DE", "de_DE" },
    { "codeset", "de_DE.UTF-8", "de_DE" },
    { "codeset_and_modifier", "de_DE.UTF-8@euro", "de_DE" },
    { "modifier_only", "sr_RS@latin", "sr_RS" },
    { "bcp47", "pt-BR", "pt_BR" },
    { "c_locale", "C", "" },
    { "c_utf8", "C.UTF-8", "" },
    { "posix", "POSIX", "" },
    { "empty", "", "" },
};

void PrintTo(const PosixCase& row, std::ostream* out) { *out << row.name; }

class LocaleFromPosixTest : public testing::TestWithParam<PosixCase> { };

TEST_P(LocaleFromPosixTest, Normalizes)
{
    EXPECT_EQ(localeFromPosixName(GetParam().posix), GetParam().locale);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocaleFromPosixTest, testing::ValuesIn(kPosixCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LocaleCandidates, GoFromMostToLeastSpecific)
{
    EXPECT_EQ(localeCandidates("sr_Latn_RS"), (std::vector<std::string> { "sr_Latn_RS", "sr_Latn", "sr" }));
    EXPECT_EQ(localeCandidates("de"), (std::vector<std::string> { "de" }));
    EXPECT_TRUE(localeCandidates("").empty());
}

// Sets the three locale variables for one test and restores them afterwards.
class CurrentLocaleTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (auto& saved : m_saved) {
            if (const char* value = std::getenv(saved.name))
                saved.value = value;
            unsetenv(saved.name);
        }
    }
    void TearDown() override
    {
        for (const auto& saved : m_saved) {
            if (saved.value)
                setenv(saved.name, saved.value->c_str(), 1);
            else
                unsetenv(saved.name);
        }
    }

private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    Saved m_saved[3] { { "LC_ALL", {} }, { "LC_MESSAGES", {} }, { "LANG", {} } };
};

TEST_F(CurrentLocaleTest, NothingSetMeansEnglish)
{
    EXPECT_EQ(currentLocale(), "en");
}

TEST_F(CurrentLocaleTest, LcAllWinsOverLcMessagesOverLang)
{
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(currentLocale(), "fr_FR");
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    EXPECT_EQ(currentLocale(), "de_DE");
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    EXPECT_EQ(currentLocale(), "ru_RU");
}

TEST_F(CurrentLocaleTest, EmptyValueIsSkippedButCIsEnglish)
{
    setenv("LANG", "fr_FR.UTF-8", 1);
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(currentLocale(), "fr_FR");
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(currentLocale(), "en");
}

} // namespace
