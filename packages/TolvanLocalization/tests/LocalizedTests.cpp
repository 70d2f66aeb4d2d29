#include <TolvanLocalization/Localized.h>

#include <TolvanLocalization/Ellipsis.h>

#include "LocalizationTestSupport.h"
#include "LocalizedCatalogue.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

class EnglishTest : public testing::Test {
private:
    ScopedLocale m_locale { "en_US.UTF-8" };
};

struct DefaultCase {
    const char* name;
    const QString& (*member)();
    std::string expected;
};

// Rows whose exact English text matters: the ones this program shows, the
// pairs with equal or nearly equal texts, and the typographic characters.
const DefaultCase kDefaultCases[] = {
    { "copy", &Localized::General::Action::copy, "Copy" },
    { "ok", &Localized::General::Action::ok, "OK" },
    { "delete_keyword", &Localized::General::Action::delete_, "Delete" },
    { "continue_keyword", &Localized::General::Action::continue_, "Continue" },
    { "forever_qt_macro", &Localized::Settings::General::History::forever_, "Forever" },
    { "clipboard", &Localized::General::clipboard, "Clipboard" },
    { "untitled", &Localized::General::untitled, "Untitled" },
    { "get_started_lower", &Localized::General::getStarted, "Get started" },
    { "get_started_upper", &Localized::Onboarding::Introduction::primaryButtonTitle, "Get Started" },
    { "never_lower_case", &Localized::Preferences::Sync::Status::never, "never" },
    { "current_app_lower_case", &Localized::General::currentApp, "current app" },
    { "apostrophe", &Localized::AccessibilityAccess::EnableAccessibilityAccess::help, "I'm Having an Issue" },
    { "icloud_namespace", &Localized::Alert::ICloudNotAvailable::Action::disable, "Disable Sync" },
    { "icloud_member", &Localized::General::Action::enableICloudSync, "Enable Sync" },
    { "camel_member", &Localized::Onboarding::KeyboardExtension::AllowFullAccessBottomSheet::buttonTitle, "Open Settings" },
    { "erase_history_text", &Localized::Alert::EraseHistory::text,
        "Pinned items and Pinboards won't be deleted. This action cannot be undone." },
    { "reduce_history_limit_title", &Localized::Alert::ReduceHistoryLimit::title,
        "You have items older than the new history limit. Do you want to delete these older items and apply the new limit?" },
    { "no_break_spaces_onboarding", &Localized::AccessibilityAccess::EnableAccessibilityAccess::Onboarding::subtitle,
        "To\u00a0have the\u00a0best experience and paste directly to\u00a0other applications, Tolvan needs your "
        "desktop to\u00a0let it type into\u00a0them. The\u00a0help page shows how." },
    { "no_break_spaces_regular", &Localized::AccessibilityAccess::EnableAccessibilityAccess::Regular::subtitle,
        "To\u00a0paste directly to\u00a0other applications, Tolvan needs your desktop to\u00a0let it type "
        "into\u00a0them. The\u00a0help page shows how." },
    { "no_break_spaces_title", &Localized::Onboarding::MacOs::Introduction::title, "A\u00a0Better Way to\u00a0Copy and\u00a0Paste" },
    { "typographic_apostrophe", &Localized::Onboarding::MacOs::Introduction::subtitle,
        "Tolvan is a\u00a0time machine for your Clipboard that lets you instantly find anything you\u2019ve ever "
        "copied and use it whenever you need\u00a0it again." },
    { "active_app_info", &Localized::Settings::General::ZorirItems::ActiveApp::info,
        "Paste selected items directly to the application you are\u00a0currently using." },
    { "icon_token_intact", &Localized::General::enableDirectZorir, "Enable Direct Paste {icon:chevron.right}" },
    { "icon_token_mobile_row", &Localized::Preferences::MadeWithLove::title, "Made with {icon:heart} by Tolvan Team" },
};

void PrintTo(const DefaultCase& row, std::ostream* out) { *out << row.name; }

class EnglishDefaultTest : public testing::TestWithParam<DefaultCase> {
private:
    ScopedLocale m_locale { "en_US.UTF-8" };
};

TEST_P(EnglishDefaultTest, MemberGivesItsEnglishText)
{
    EXPECT_EQ(GetParam().member().toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, EnglishDefaultTest, testing::ValuesIn(kDefaultCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EnglishTest, RowsWithEqualTextsAreSeparateMembers)
{
    EXPECT_EQ(Localized::Alert::EraseHistory::text(), Localized::Alert::ReduceHistoryLimit::text());
    EXPECT_NE(&Localized::Alert::EraseHistory::text(), &Localized::Alert::ReduceHistoryLimit::text());
    EXPECT_EQ(Localized::General::none(), Localized::ShortcutRecorder::none());
    EXPECT_NE(&Localized::General::none(), &Localized::ShortcutRecorder::none());
}

TEST_F(EnglishTest, TextArgumentTakesThePlaceOfThePlaceholder)
{
    EXPECT_EQ(Localized::Alert::DeletePinboard::title("Work").toStdString(), "Are you sure you want to delete \"Work\"?");
    EXPECT_EQ(Localized::Alert::DeletePinboard::title(QStringLiteral("Zürich")),
        QStringLiteral("Are you sure you want to delete \"Zürich\"?"));
    EXPECT_EQ(Localized::General::versionFormat(std::string("1.2.3")).toStdString(), "Version 1.2.3");
    EXPECT_EQ(Localized::General::Action::zorirTo(Localized::General::currentApp()).toStdString(), "Paste to current app");
    EXPECT_EQ(Localized::AccessibilityAccess::ZorirToOtherApps::title("Editor").toStdString(),
        "Do you want to paste directly to Editor?");
}

TEST_F(EnglishTest, NumberArgumentBecomesItsDecimalDigits)
{
    EXPECT_EQ(Localized::General::selectedFormat(3).toStdString(), "3 Selected");
    EXPECT_EQ(Localized::General::versionFormat(-12).toStdString(), "Version -12");
    EXPECT_EQ(Localized::Alert::DeletePinboard::title(std::uint64_t { 18446744073709551615u }).toStdString(),
        "Are you sure you want to delete \"18446744073709551615\"?");
}

TEST_F(EnglishTest, ArgumentIsNotReadAsAFormat)
{
    EXPECT_EQ(Localized::Alert::DeletePinboard::title("100% %@ %d %s").toStdString(),
        "Are you sure you want to delete \"100% %@ %d %s\"?");
}

struct CountedCase {
    const char* name;
    QString (*member)(std::int64_t);
    std::int64_t count;
    std::string expected;
};

const CountedCase kCountedCases[] = {
    { "characters_0", &Localized::dCharacters, 0, "0 characters" },
    { "characters_1", &Localized::dCharacters, 1, "1 character" },
    { "characters_2", &Localized::dCharacters, 2, "2 characters" },
    { "characters_5", &Localized::dCharacters, 5, "5 characters" },
    { "files_0", &Localized::dFiles, 0, "0 files" },
    { "files_1", &Localized::dFiles, 1, "1 file" },
    { "files_2", &Localized::dFiles, 2, "2 files" },
    { "files_5", &Localized::dFiles, 5, "5 files" },
    { "items_0", &Localized::dItems, 0, "0 items" },
    { "items_1", &Localized::dItems, 1, "1 item" },
    { "items_2", &Localized::dItems, 2, "2 items" },
    { "items_5", &Localized::dItems, 5, "5 items" },
    { "items_negative_1", &Localized::dItems, -1, "-1 item" },
    { "items_large", &Localized::dItems, 1000001, "1000001 items" },
};

void PrintTo(const CountedCase& row, std::ostream* out) { *out << row.name; }

class EnglishCountedTest : public testing::TestWithParam<CountedCase> {
private:
    ScopedLocale m_locale { "en_US.UTF-8" };
};

TEST_P(EnglishCountedTest, FollowsThePluralRules)
{
    EXPECT_EQ(GetParam().member(GetParam().count).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, EnglishCountedTest, testing::ValuesIn(kCountedCases),
    [](const auto& row) { return std::string(row.param.name); });

// The generated tree against the table file it came from: every key has its
// member, and every member answers its own key's English text.
class CatalogueTest : public EnglishTest { };

TEST_F(CatalogueTest, EveryKeyOfTheTableHasItsMember)
{
    QFile file(QStringLiteral(TOLVAN_LOCALIZATION_TABLE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto table = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(table.isEmpty());

    std::set<std::string> catalogued;
    for (const auto& row : LocalizedCatalogue::rows()) {
        catalogued.insert(row.key);
        const auto value = table.value(QString::fromUtf8(row.key));
        if (row.kind == LocalizedCatalogue::Kind::Counted)
            EXPECT_EQ(row.englishDefault, "Plural format key: \"" + value[QStringLiteral("plural")].toString().toStdString() + "\"")
                << row.key;
        else
            EXPECT_EQ(row.englishDefault, value.toString().toStdString()) << row.key;
    }
    std::set<std::string> keys;
    for (const auto& key : table.keys())
        keys.insert(key.toStdString());
    EXPECT_EQ(catalogued, keys);
}

TEST_F(CatalogueTest, EveryMemberGivesItsOwnEnglishText)
{
    for (const auto& row : LocalizedCatalogue::rows()) {
        SCOPED_TRACE(row.member);
        switch (row.kind) {
        case LocalizedCatalogue::Kind::Constant:
            EXPECT_EQ(row.constant().toStdString(), row.englishDefault);
            break;
        case LocalizedCatalogue::Kind::OneArgument: {
            std::string expected = row.englishDefault;
            expected.replace(expected.find("%@"), 2, "<arg>");
            EXPECT_EQ(row.oneArgument("<arg>").toStdString(), expected);
            break;
        }
        case LocalizedCatalogue::Kind::Counted: {
            // Never the placeholder: English carries every counted text.
            const auto text = row.counted(7).toStdString();
            EXPECT_EQ(text.rfind("7 ", 0), 0u) << text;
            EXPECT_EQ(text.find("Plural format key"), std::string::npos);
            break;
        }
        }
    }
}

// Tolvan runs on Linux: what a user reads names no other system nor that
// system's names for its features, and putting items into another
// application is called paste, as on every desktop. Symbol names in
// "{icon:…}" are drawn, not read, and the keys (which keep the code's word
// for pasting) are never shown.
struct ForeignWordCase {
    const char* name;
    const char* pattern;
};

const ForeignWordCase kForeignWords[] = {
    { "mac", "\\bMac\\b" },
    { "macos", "\\bmacOS\\b" },
    { "icloud", "iCloud" },
    { "app_store", "App\\s+Store" },
    { "finder", "\\bFinder\\b" },
    { "system_settings", "System\\s+Settings" },
    { "quick_look", "Quick\\s+Look" },
    { "code_word_for_paste", "zorir" },
};

void PrintTo(const ForeignWordCase& row, std::ostream* out) { *out << row.name; }

// Every text a row can give in English: constants, a one-argument row with
// its argument, and a counted row in the singular and the plural.
std::vector<QString> everyEnglishText()
{
    std::vector<QString> texts;
    for (const auto& row : LocalizedCatalogue::rows()) {
        switch (row.kind) {
        case LocalizedCatalogue::Kind::Constant: texts.push_back(row.constant()); break;
        case LocalizedCatalogue::Kind::OneArgument: texts.push_back(row.oneArgument("x")); break;
        case LocalizedCatalogue::Kind::Counted:
            texts.push_back(row.counted(1));
            texts.push_back(row.counted(7));
            break;
        }
    }
    return texts;
}

class ForeignWordTest : public EnglishTest, public testing::WithParamInterface<ForeignWordCase> { };

TEST_P(ForeignWordTest, NoTextOfTheTableSpeaksOfAnotherSystem)
{
    const QRegularExpression icon(QStringLiteral("\\{icon:[^}]*\\}"));
    const QRegularExpression word(QString::fromLatin1(GetParam().pattern), QRegularExpression::CaseInsensitiveOption);
    const std::vector<QString> texts = everyEnglishText();
    ASSERT_GE(texts.size(), LocalizedCatalogue::rows().size());
    for (QString text : texts) {
        text.replace(QChar(0x00A0), QLatin1Char(' ')).remove(icon);
        EXPECT_FALSE(word.match(text).hasMatch()) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Words, ForeignWordTest, testing::ValuesIn(kForeignWords),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Catalogue, HasTheRowsAndNamespacesOfTheTable)
{
    const auto rows = LocalizedCatalogue::rows();
    const auto count = [&](LocalizedCatalogue::Kind kind) {
        return std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.kind == kind; });
    };
    EXPECT_EQ(rows.size(), 290u);
    EXPECT_EQ(count(LocalizedCatalogue::Kind::Constant), 269);
    EXPECT_EQ(count(LocalizedCatalogue::Kind::OneArgument), 18);
    EXPECT_EQ(count(LocalizedCatalogue::Kind::Counted), 3);
    EXPECT_EQ(LocalizedCatalogue::namespaces().size(), 73u);
}

TEST(Catalogue, NamesTheNamespacesOfTheKeys)
{
    const auto names = LocalizedCatalogue::namespaces();
    const std::set<std::string_view> present(names.begin(), names.end());
    for (const std::string_view expected : { "Localized::AccessibilityAccess::EnableAccessibilityAccess::Onboarding",
             "Localized::Alert::ICloudNotAvailable::Action", "Localized::Onboarding::ICloudSync::BottomSheet",
             "Localized::Onboarding::MacOs::ICloudSync", "Localized::Onboarding::KeyboardExtension::HowToBottomSheet",
             "Localized::Preferences::SiriAndShortcuts::Shortcuts", "Localized::Settings::General::ZorirItems::ActiveApp",
             "Localized::TolvanKeyboardIntroduction", "Localized::WhatsNew", "Localized::ShortcutRecorder" })
        EXPECT_TRUE(present.count(expected)) << expected;
}

TEST_F(EnglishTest, ConstantIsResolvedOnceForAllThreads)
{
    // Nothing else in this binary reads this row, so these are its first reads.
    std::vector<const QString*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &Localized::WhatsNew::rateAppStore(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto* text : seen) {
        EXPECT_EQ(text, seen.front());
        EXPECT_EQ(text->toStdString(), "Rate Tolvan");
    }
}

TEST(Ellipsis, AppendsThreeFullStopsOnlyWhenAsked)
{
    using TolvanLocalization::Ellipsis;
    EXPECT_EQ(TolvanLocalization::withEllipsis(QStringLiteral("Open"), Ellipsis::Yes), QStringLiteral("Open..."));
    EXPECT_EQ(TolvanLocalization::withEllipsis(QStringLiteral("Open"), Ellipsis::No), QStringLiteral("Open"));
    EXPECT_EQ(TolvanLocalization::withEllipsis(QString(), Ellipsis::Yes), QStringLiteral("..."));
}

} // namespace
