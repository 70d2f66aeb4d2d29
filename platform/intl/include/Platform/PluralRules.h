#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

// The plural categories of one language, from ICU's CLDR data: select(1) is
// "one" in English, select(2) is "few" in Russian, and every language answers
// "other" for some numbers. Immutable; copies share the rules and may be used
// from any thread.
class PluralRules {
public:
    // Locale identifiers such as "en", "pt_BR" or "pt-BR". A language ICU does
    // not know gets the root rules (always "other"); when ICU cannot build any
    // rules the failure is logged and select() answers "other".
    static PluralRules forLocale(std::string_view locale);

    std::string select(std::int64_t number) const;
    const std::string& locale() const { return m_locale; }

private:
    struct Rules;
    PluralRules(std::string locale, std::shared_ptr<const Rules> rules);

    std::string m_locale;
    std::shared_ptr<const Rules> m_rules;
};

} // namespace Platform
