#include <TolvanLocalization/LocalizationBundle.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanLocalization/LocalizedString.h>

#include "LocalizationTestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

using TolvanLocalization::kTableName;
using TolvanLocalization::localizedString;

namespace {

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

QByteArray englishPlurals()
{
    return json({ { "%d items",
        QJsonObject { { "format", "%#@items@" },
            { "variables", QJsonObject { { "items", QJsonObject { { "one", "%d item" }, { "other", "%d items" } } } } } } } });
}

std::string lookup(std::string_view key, std::vector<Platform::FormatArgument> arguments, std::string_view english)
{
    return localizedString(kTableName, key, arguments, english).toStdString();
}

TEST(BuiltInBundle, CarriesEnglishPluralRulesForEveryCountedText)
{
    const auto bundle = TolvanLocalization::LocalizationBundle::open(TolvanLocalization::bundleLocation());
    ASSERT_TRUE(bundle.hasValue());
    EXPECT_EQ((*bundle)->languages(), std::vector<std::string> { "en" });
    const auto& english = (*bundle)->english();
    for (const auto& [key, format] : { std::pair { "%d characters", "%#@characters@" }, std::pair { "%d files", "%#@files@" },
             std::pair { "%d items", "%#@items@" } }) {
        const auto* entry = english.plural(kTableName, key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->format, format);
    }
}

class TranslationTest : public testing::Test {
protected:
    TemporaryBundle m_bundle;
};

TEST_F(TranslationTest, PresentKeyIsTranslatedAndAbsentKeyIsEnglish)
{
    m_bundle.write("de.lproj/Localizable.strings.json",
        json({ { "alert.delete-pinboard.title", "Soll „%@“ wirklich gelöscht werden?" },
            { "general.action.share", "Teilen" } }));
    const ScopedLocale locale("de_DE.UTF-8");

    EXPECT_EQ(Localized::Alert::DeletePinboard::title("Arbeit").toStdString(), "Soll „Arbeit“ wirklich gelöscht werden?");
    EXPECT_EQ(lookup("general.action.share", {}, "Share"), "Teilen");
    EXPECT_EQ(Localized::General::versionFormat("2.0").toStdString(), "Version 2.0");
}

TEST_F(TranslationTest, TranslationOfOneRowDoesNotChangeARowWithTheSameText)
{
    m_bundle.write("de.lproj/Localizable.strings.json", json({ { "alert.erase-history.text", "Verlauf-Text" } }));
    const ScopedLocale locale("de_DE.UTF-8");

    EXPECT_EQ(lookup("alert.erase-history.text", {}, "Pinned items"), "Verlauf-Text");
    EXPECT_EQ(lookup("alert.reduce-history-limit.text", {}, "Pinned items"), "Pinned items");
}

TEST_F(TranslationTest, ConstantKeepsTheTextOfItsFirstRead)
{
    // The first read of the row, here or in an earlier test, is English.
    TolvanLocalization::setBundleLocationForTesting(std::nullopt);
    const QString* first = nullptr;
    {
        const ScopedLocale english("en_US.UTF-8");
        first = &Localized::General::Action::share();
    }
    EXPECT_EQ(first->toStdString(), "Share");

    m_bundle.write("de.lproj/Localizable.strings.json", json({ { "general.action.share", "Teilen" } }));
    TolvanLocalization::setBundleLocationForTesting(m_bundle.path());
    const ScopedLocale german("de_DE.UTF-8");
    EXPECT_EQ(lookup("general.action.share", {}, "Share"), "Teilen");
    EXPECT_EQ(&Localized::General::Action::share(), first);
    EXPECT_EQ(Localized::General::Action::share().toStdString(), "Share");
}

TEST_F(TranslationTest, CountedTextFollowsTheLanguagesPluralRules)
{
    m_bundle.write("ru.lproj/Localizable.plurals.json",
        json({ { "%d files",
            QJsonObject { { "format", "%#@files@" },
                { "variables",
                    QJsonObject { { "files",
                        QJsonObject { { "one", "%d файл" }, { "few", "%d файла" }, { "many", "%d файлов" },
                            { "other", "%d файла" } } } } } } } }));
    const ScopedLocale locale("ru_RU.UTF-8");

    EXPECT_EQ(Localized::dFiles(1).toStdString(), "1 файл");
    EXPECT_EQ(Localized::dFiles(2).toStdString(), "2 файла");
    EXPECT_EQ(Localized::dFiles(5).toStdString(), "5 файлов");
    EXPECT_EQ(Localized::dFiles(21).toStdString(), "21 файл");
}

TEST_F(TranslationTest, CountedTextMissingFromATranslationUsesEnglishForms)
{
    m_bundle.write("en.lproj/Localizable.plurals.json", englishPlurals());
    m_bundle.write("de.lproj/Localizable.strings.json", json({ { "general.action.share", "Teilen" } }));
    const ScopedLocale locale("de_DE.UTF-8");

    EXPECT_EQ(Localized::dItems(1).toStdString(), "1 item");
    EXPECT_EQ(Localized::dItems(2).toStdString(), "2 items");
}

TEST_F(TranslationTest, CountedTextWithoutAnyPluralTableShowsThePlaceholderSafely)
{
    const ScopedLocale locale("en_US.UTF-8");
    EXPECT_EQ(Localized::dItems(2).toStdString(), "Plural format key: \"%#@items@\"");
}

struct LanguageCase {
    const char* name;
    const char* locale;
    std::vector<const char*> folders;
    std::string expected;
};

const LanguageCase kLanguageCases[] = {
    { "exact", "de_DE.UTF-8", { "de_DE", "de" }, "de_DE" },
    { "language_of_region", "de_AT.UTF-8", { "de" }, "de" },
    { "bcp47_folder", "pt_BR.UTF-8", { "pt-BR", "pt" }, "pt_BR" },
    { "not_carried_is_english", "fr_FR.UTF-8", { "de" }, "English" },
    { "c_locale_is_english", "C", { "de" }, "English" },
};

void PrintTo(const LanguageCase& row, std::ostream* out) { *out << row.name; }

class LanguageChoiceTest : public testing::TestWithParam<LanguageCase> { };

TEST_P(LanguageChoiceTest, PicksTheUsersLanguageTheBundleCarries)
{
    const auto& param = GetParam();
    TemporaryBundle bundle;
    for (const char* folder : param.folders) {
        const QString language = QString::fromLatin1(folder).replace(QLatin1Char('-'), QLatin1Char('_'));
        bundle.write(QStringLiteral("%1.lproj/Localizable.strings.json").arg(QLatin1String(folder)),
            json({ { "general.action.share", language } }));
    }
    const ScopedLocale locale(param.locale);
    EXPECT_EQ(lookup("general.action.share", {}, "English"), param.expected);
}

INSTANTIATE_TEST_SUITE_P(Locales, LanguageChoiceTest, testing::ValuesIn(kLanguageCases),
    [](const auto& row) { return std::string(row.param.name); });

// Translations are text we do not control at build time. Whatever they hold,
// formatting neither crashes nor reads past the arguments it was given.
struct StrayCase {
    const char* name;
    const char* translation;
    std::vector<Platform::FormatArgument> arguments;
    std::string expected;
};

const StrayCase kStrayCases[] = {
    { "literal_percent", "100%", {}, "100%" },
    { "percent_before_space", "100% sicher", {}, "100% sicher" },
    { "unknown_directive", "%z", {}, "%z" },
    { "printf_only_directives", "%s %n %p %x %f %c", { "Work" }, "%s %n %p %x %f %c" },
    { "two_arguments_for_one", "%@ %@", { "Work" }, "Work " },
    { "positional_past_the_end", "%1$@ %2$@", { "Work" }, "Work " },
    { "argument_in_a_constant", "Kopieren %@ %d", {}, "Kopieren  " },
    { "integer_directive_with_text", "%d", { "Work" }, "Work" },
    { "escaped_percent", "%%@", { "Work" }, "%@" },
    { "plural_variable_in_string_table", "%#@items@", { 3 }, "%#@items@" },
    { "trailing_percent", "Version %", { "1" }, "Version %" },
    { "huge_position", "%999$@", { "Work" }, "" },
};

void PrintTo(const StrayCase& row, std::ostream* out) { *out << row.name; }

class StrayDirectiveTest : public testing::TestWithParam<StrayCase> { };

TEST_P(StrayDirectiveTest, FormatsSafely)
{
    const auto& param = GetParam();
    TemporaryBundle bundle;
    bundle.write("de.lproj/Localizable.strings.json", json({ { "general.version-format", param.translation } }));
    const ScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(lookup("general.version-format", param.arguments, "Version %@"), param.expected);
}

INSTANTIATE_TEST_SUITE_P(Translations, StrayDirectiveTest, testing::ValuesIn(kStrayCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TranslationTest, StrayDirectiveThroughAGeneratedMember)
{
    m_bundle.write("de.lproj/Localizable.strings.json", json({ { "alert.delete-pinboard.title", "%1$@ %2$@ %@ %@ 100% %z" } }));
    const ScopedLocale locale("de_DE.UTF-8");
    EXPECT_EQ(Localized::Alert::DeletePinboard::title("Work").toStdString(), "Work  Work  100% %z");
}

TEST_F(TranslationTest, MalformedTablesFallBackToEnglish)
{
    m_bundle.write("de.lproj/Localizable.strings.json", "{ not json");
    m_bundle.write("de.lproj/Localizable.plurals.json", json({ { "%d items", "not an entry" } }));
    m_bundle.write("fr.lproj/Localizable.strings.json",
        json({ { "general.action.share", 12 }, { "general.action.copy", "Copier" } }));

    {
        const ScopedLocale locale("de_DE.UTF-8");
        EXPECT_EQ(lookup("general.action.share", {}, "Share"), "Share");
        EXPECT_EQ(lookup("%d items", { 2 }, "Plural format key: \"%#@items@\""), "Plural format key: \"%#@items@\"");
    }
    const ScopedLocale locale("fr_FR.UTF-8");
    EXPECT_EQ(lookup("general.action.share", {}, "Share"), "Share");
    EXPECT_EQ(lookup("general.action.copy", {}, "Copy"), "Copier");
}

TEST(LocalizationBundle, OpenAnswersAnErrorForAMissingFolder)
{
    const auto bundle = TolvanLocalization::LocalizationBundle::open(QStringLiteral("/nonexistent/TolvanLocalization.bundle"));
    EXPECT_TRUE(bundle.isError());
}

} // namespace

// Outside the anonymous namespace: Q_CLEANUP_RESOURCE names a function of the
// global namespace.
TEST(LocalizationBundleDeathTest, MissingResourceStopsOnTheFirstRead)
{
    EXPECT_DEATH(
        {
            Q_CLEANUP_RESOURCE(TolvanLocalizationBundle);
            (void)Localized::General::Action::copy();
        },
        "Can't find 'TolvanLocalization' bundle");
}

TEST(LocalizationBundleDeathTest, MissingFolderStopsEveryLookup)
{
    EXPECT_DEATH(
        {
            TolvanLocalization::setBundleLocationForTesting(QStringLiteral("/nonexistent/TolvanLocalization.bundle"));
            (void)Localized::General::versionFormat("1");
        },
        "Can't find 'TolvanLocalization' bundle");
}
