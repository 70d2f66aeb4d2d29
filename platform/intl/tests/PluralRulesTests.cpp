#include <Platform/PluralRules.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

using namespace Platform;

namespace {

struct PluralCase {
    const char* name;
    const char* locale;
    std::int64_t number;
    const char* category;
};

const PluralCase kPluralCases[] = {
    { "en_0", "en", 0, "other" },
    { "en_1", "en", 1, "one" },
    { "en_2", "en", 2, "other" },
    { "en_5", "en", 5, "other" },
    { "en_US_1", "en_US", 1, "one" },
    { "ru_1", "ru", 1, "one" },
    { "ru_2", "ru", 2, "few" },
    { "ru_5", "ru", 5, "many" },
    { "ru_11", "ru", 11, "many" },
    { "ru_21", "ru", 21, "one" },
    { "ru_negative_22", "ru", -22, "few" },
    { "pl_1", "pl", 1, "one" },
    { "pl_2", "pl", 2, "few" },
    { "pl_5", "pl", 5, "many" },
    { "pl_22", "pl", 22, "few" },
    { "ar_0", "ar", 0, "zero" },
    { "ar_2", "ar", 2, "two" },
    { "ja_1_has_no_singular", "ja", 1, "other" },
    { "bcp47_separator", "pt-PT", 1, "one" },
    // Past 2^53 a double would round 9007199254741001 to an even neighbour
    // ending in 000 or 002, which Russian files under "many" or "few".
    { "ru_beyond_double_precision", "ru", 9007199254741001, "one" },
    { "ru_int64_min", "ru", INT64_MIN, "many" },
    { "fr_million_is_many", "fr", 1000000, "many" },
    { "fr_beyond_double_precision_many", "fr", 2000000000000000000, "many" },
    { "fr_beyond_double_precision_other", "fr", 2000000000000000001, "other" },
    { "unknown_language_is_root", "xx", 1, "other" },
};

void PrintTo(const PluralCase& row, std::ostream* out) { *out << row.name; }

class PluralRulesTest : public testing::TestWithParam<PluralCase> { };

TEST_P(PluralRulesTest, SelectsTheCategory)
{
    const auto& param = GetParam();
    EXPECT_EQ(PluralRules::forLocale(param.locale).select(param.number), param.category);
}

INSTANTIATE_TEST_SUITE_P(Cases, PluralRulesTest, testing::ValuesIn(kPluralCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PluralRules, CopiesShareRulesAcrossThreads)
{
    const auto rules = PluralRules::forLocale("ru");
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([rules, &results, i] {
            std::string last;
            for (int n = 0; n < 1000; ++n)
                last = rules.select(n);
            results[i] = last;
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "many"); // 999
}

} // namespace
