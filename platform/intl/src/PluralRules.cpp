#include <Platform/PluralRules.h>

#include <Platform/BuildInfo.h>
#include <Platform/SystemLog.h>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace Platform {

struct PluralRules::Rules {
    std::unique_ptr<icu::PluralRules> rules;
};

namespace {

// ICU evaluates plural operands as doubles, which past 2^53 lose the last
// digits that decide the category. No CLDR rule looks at more than the last
// six digits (its largest modulus is 1000000) or compares a large number with
// a constant, so a large count is replaced by one below 2^53 with the same
// last six digits.
constexpr std::uint64_t kLargeCount = 1000000000000000;
constexpr std::uint64_t kLargestModulus = 1000000;

double pluralOperand(std::int64_t number)
{
    const std::uint64_t magnitude = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    if (magnitude < kLargeCount)
        return static_cast<double>(magnitude);
    return static_cast<double>(kLargeCount + magnitude % kLargestModulus);
}

const char* kOther = "other";

} // namespace

PluralRules::PluralRules(std::string locale, std::shared_ptr<const Rules> rules)
    : m_locale(std::move(locale))
    , m_rules(std::move(rules))
{
}

PluralRules PluralRules::forLocale(std::string_view locale)
{
    std::string name(locale);
    std::replace(name.begin(), name.end(), '-', '_');
    const icu::Locale icuLocale(name.c_str());

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icuLocale, status));
    if (U_FAILURE(status) || !rules) {
        SystemLogger(std::string(kBundleIdentifier), "Intl")
            .write(LogType::Error, std::string("No plural rules for locale ") + name + ": " + u_errorName(status));
        return PluralRules(std::move(name), nullptr);
    }
    auto shared = std::make_shared<Rules>(Rules { std::move(rules) });
    return PluralRules(std::move(name), std::move(shared));
}

std::string PluralRules::select(std::int64_t number) const
{
    if (!m_rules)
        return kOther;

    const icu::UnicodeString keyword = m_rules->rules->select(pluralOperand(number));
    std::string result;
    keyword.toUTF8String(result);
    return result.empty() ? kOther : result;
}

} // namespace Platform
