#include <TolvanAccessibilityAccess/ZorirToOtherAppsView.h>

#include "AccessScreenTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace TolvanAccessibilityAccess {
namespace {

struct TitleCase {
    const char* name;
    std::optional<QString> owner;
    const char* expected;
};

void PrintTo(const TitleCase& row, std::ostream* out) { *out << row.name; }

const TitleCase kTitles[] = {
    { "named_owner", QStringLiteral("Notes"), "Do you want to paste directly to Notes?" },
    { "no_owner", std::nullopt, "Do you want to paste directly to current app?" },
    { "owner_without_name", QString(), "Do you want to paste directly to current app?" },
    // Another program's name is text, never markup or an inline symbol.
    { "markup_is_literal", QStringLiteral("<b>Evil</b> {icon:heart} %@"),
        "Do you want to paste directly to <b>Evil</b> {icon:heart} %@?" },
};

class ZorirTitleTest : public AccessScreenFixture, public testing::TestWithParam<TitleCase> {};

TEST_P(ZorirTitleTest, NamesTheMenuBarOwner)
{
    if (GetParam().owner)
        m_front->menuBarOwner = application(*GetParam().owner);
    withFakes([&] {
        ZorirToOtherAppsViewModel viewModel([](const ZorirToOtherAppsResult&) { });
        ZorirToOtherAppsView view(viewModel, *m_front);
        EXPECT_EQ(view.titleLabel()->text(), QString::fromUtf8(GetParam().expected));
        EXPECT_EQ(view.titleLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(view.width(), 280);
    });
}

INSTANTIATE_TEST_SUITE_P(Owners, ZorirTitleTest, testing::ValuesIn(kTitles),
    [](const testing::TestParamInfo<TitleCase>& rowInfo) { return std::string(rowInfo.param.name); });

enum class Press { EnableButton, CopyButton, ReturnKey, EscapeKey };

struct AnswerCase {
    const char* name;
    Press press;
    bool boxTicked;
    ZorirToOtherAppsResult expected;
    const char* analyticsResult;
};

void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }

const AnswerCase kAnswers[] = {
    { "enable_button", Press::EnableButton, false, ZorirToOtherAppsResult::enableAccessibilityAccess(),
        "enable_accessibility_access" },
    { "return_ignores_the_box", Press::ReturnKey, true, ZorirToOtherAppsResult::enableAccessibilityAccess(),
        "enable_accessibility_access" },
    { "copy_button", Press::CopyButton, false, ZorirToOtherAppsResult::copyToClipboard(false), "copy_to_clipboard" },
    { "escape_with_the_box_ticked", Press::EscapeKey, true, ZorirToOtherAppsResult::copyToClipboard(true),
        "copy_to_clipboard_and_dont_ask_again" },
    { "escape_without_the_box", Press::EscapeKey, false, ZorirToOtherAppsResult::copyToClipboard(false),
        "copy_to_clipboard" },
};

class ZorirAnswerTest : public AccessScreenFixture, public testing::TestWithParam<AnswerCase> {};

TEST_P(ZorirAnswerTest, SendsOneEventThenCompletes)
{
    const auto& row = GetParam();
    withFakes([&] {
        std::vector<ZorirToOtherAppsResult> results;
        ZorirToOtherAppsViewModel viewModel([&](const ZorirToOtherAppsResult& result) {
            results.push_back(result);
            m_journal.push_back("done:" + result.description());
        });
        ZorirToOtherAppsView view(viewModel, *m_front);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        if (row.boxTicked)
            view.doNotAskAgainBox()->click();
        switch (row.press) {
        case Press::EnableButton:
            view.enableButton()->click();
            break;
        case Press::CopyButton:
            view.copyButton()->click();
            break;
        case Press::ReturnKey:
            QTest::keyClick(&view, Qt::Key_Return);
            break;
        case Press::EscapeKey:
            QTest::keyClick(&view, Qt::Key_Escape);
            break;
        }
        EXPECT_EQ(results, std::vector<ZorirToOtherAppsResult> { row.expected });
        ASSERT_EQ(m_analytics->events.size(), 1u);
        const TolvanAnalytics::AnalyticsProperties expectedProperties {
            { "result", TolvanAnalytics::AnalyticsPropertyValue(row.analyticsResult) } };
        EXPECT_EQ(m_analytics->events.front(),
            (TolvanAnalytics::AnalyticsEvent { "zorir_to_other_apps_result", expectedProperties }));
        EXPECT_EQ(m_journal, (Journal { "event:zorir_to_other_apps_result", "done:" + row.expected.description() }));
    });
}

INSTANTIATE_TEST_SUITE_P(Presses, ZorirAnswerTest, testing::ValuesIn(kAnswers),
    [](const testing::TestParamInfo<AnswerCase>& rowInfo) { return std::string(rowInfo.param.name); });

TEST(ZorirIllustrationTest, IsCompiledIn)
{
    const QPixmap picture = illustration(QStringLiteral("zorir-to-other-apps"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.deviceIndependentSize().width(), 280);
    EXPECT_FALSE(illustration(QStringLiteral("enable-accessibility-access")).isNull());
    EXPECT_TRUE(illustration(QStringLiteral("no-such-picture")).isNull());
}

// The mean lightness of a picture, from 0 (black) to 1 (white).
double meanLightness(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    }
    return sum / 255 / (static_cast<double>(image.width()) * image.height());
}

TEST(ZorirIllustrationTest, EachPictureHasADarkFormOfItsSize)
{
    for (const char* name : { "zorir-to-other-apps", "enable-accessibility-access" }) {
        const QPixmap light = illustration(QString::fromLatin1(name));
        const QPixmap dark = illustration(QString::fromLatin1(name), true);
        ASSERT_FALSE(dark.isNull()) << name;
        EXPECT_EQ(dark.size(), light.size());
        EXPECT_GT(meanLightness(light), 0.7);
        EXPECT_LT(meanLightness(dark), 0.35) << name;
    }
}

} // namespace
} // namespace TolvanAccessibilityAccess
