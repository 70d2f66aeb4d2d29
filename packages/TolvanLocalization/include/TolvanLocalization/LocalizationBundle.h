#pragma once

#include <Platform/PluralRules.h>
#include <Platform/Result.h>
#include <Platform/TextFormat.h>

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TolvanLocalization {

// One counted text of a plural-rule table: a format naming plural variables
// ("%#@items@") and the forms of each variable per plural category.
struct PluralEntry {
    std::string format;
    Platform::PluralVariables variables;
};

// One language of the bundle: its string tables and plural-rule tables by
// table name, and the plural rules of the language.
struct Localization {
    using Strings = std::map<std::string, std::string, std::less<>>;
    using Plurals = std::map<std::string, PluralEntry, std::less<>>;

    std::string language;
    Platform::PluralRules rules;
    std::map<std::string, Strings, std::less<>> strings;
    std::map<std::string, Plurals, std::less<>> plurals;

    const std::string* string(std::string_view table, std::string_view key) const;
    const PluralEntry* plural(std::string_view table, std::string_view key) const;
};

// Error codes of opening a bundle (Error::code within ErrorDomain::Localization).
enum class LocalizationErrorCode : int {
    NoBundle = 1, // no folder at the bundle's path
};
constexpr Platform::ErrorDomain errorDomainOf(LocalizationErrorCode) { return Platform::ErrorDomain::Localization; }

// The translations: a folder "TolvanLocalization.bundle" holding one
// "<language>.lproj" folder per language (such as "de.lproj", "pt_BR.lproj"),
// each with "<Table>.strings.json" (an object of key → text) and
// "<Table>.plurals.json" (key → {"format": "%#@items@", "variables":
// {"items": {"one": "%d item", "other": "%d items"}}}). The program carries it
// as a Qt resource compiled into this library. A table that cannot be read or
// parsed is logged and treated as empty: its keys fall back to English.
// Immutable once opened; shared between threads.
class LocalizationBundle {
public:
    // An error when `path` is not a folder.
    static Platform::Result<std::shared_ptr<const LocalizationBundle>> open(const QString& path);

    const QString& path() const { return m_path; }
    std::vector<std::string> languages() const;

    // The first of `candidates` the bundle carries, else English, else an
    // empty English localization.
    const Localization& localization(const std::vector<std::string>& candidates) const;
    // English, which answers counted keys a translation lacks.
    const Localization& english() const { return localization({ std::string(kDevelopmentLanguage) }); }

    static constexpr std::string_view kDevelopmentLanguage = "en";

private:
    explicit LocalizationBundle(QString path);

    QString m_path;
    std::map<std::string, Localization, std::less<>> m_localizations;
    Localization m_empty;
};

// Where the program's bundle is: ":/TolvanLocalization.bundle".
QString bundleLocation();

// The bundle at bundleLocation(), located anew on every call (an opened
// bundle is kept per location, so a call costs one existence check). Stops
// the process with "Can't find 'TolvanLocalization' bundle" when it is missing.
std::shared_ptr<const LocalizationBundle> localizationBundle();

} // namespace TolvanLocalization
