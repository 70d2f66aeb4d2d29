#include <Platform/Locale.h>

#include <algorithm>
#include <cstdlib>

namespace Platform {

namespace {

constexpr std::string_view kEnglish = "en";

} // namespace

std::string localeFromPosixName(std::string_view name)
{
    const auto end = name.find_first_of(".@");
    std::string locale(name.substr(0, end));
    if (locale == "C" || locale == "POSIX")
        return {};
    std::replace(locale.begin(), locale.end(), '-', '_');
    return locale;
}

std::string currentLocale()
{
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        // The first setting that is present decides, even when it is "C":
        // that is what LC_ALL=C means.
        const std::string locale = localeFromPosixName(value);
        return locale.empty() ? std::string(kEnglish) : locale;
    }
    return std::string(kEnglish);
}

std::vector<std::string> localeCandidates(std::string_view locale)
{
    std::vector<std::string> candidates;
    std::string current(locale);
    while (!current.empty()) {
        candidates.push_back(current);
        const auto cut = current.rfind('_');
        if (cut == std::string::npos)
            break;
        current.resize(cut);
    }
    return candidates;
}

} // namespace Platform
