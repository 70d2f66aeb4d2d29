#include <TolvanApp/Settings/AboutView.h>
#include <TolvanApp/Settings/SettingsWindows.h>

#include <TolvanRouting/URLRoute.h>

#include <TolvanPlatform/URL.h>
#include <TolvanUI/Window.h>

#include <Platform/Symbols.h>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {
namespace {

// The name ends up as the suffix of the generated test's name, where gtest accepts only letters,
// digits and underscores; that is why the rows use snake case.
struct VersionCase {
    const char* name;
    const char* shortVersion;
    const char* build;
    const char* expected;
};

const VersionCase kVersionCases[] = {
    { "semantic", "4.2.0", "512", "Version 4.2.0 (512)" },
    { "prerelease", "4.2.0-beta.1", "7", "Version 4.2.0-beta.1 (7)" },
    { "not_semantic_is_shown_raw", "4.2-nightly", "9", "Version 4.2-nightly (9)" },
};

class AboutVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(AboutVersionTest, WritesTheVersionLine)
{
    EXPECT_EQ(aboutVersionLine(GetParam().shortVersion, GetParam().build).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AboutVersionTest, testing::ValuesIn(kVersionCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AboutViewTest, EveryLinkGoesThroughTheRouter)
{
    // The lambda holds this vector by reference, so it is declared first and destroyed after the
    // model and the view.
    std::vector<QUrl> opened;
    AboutViewModel model([&](const QUrl& url) { opened.push_back(url); });
    AboutView view(std::move(model), "Version 1.0.0 (1)", QString("Copyright"));
    EXPECT_EQ(view.size(), QSize(320, 340));
    // The click order decides the recorded order, so comparing the whole vector checks the order
    // of the buttons as well as their targets: four networks, then privacy, then terms.
    for (QAbstractButton* button : view.linkButtons())
        button->click();
    const std::vector<QUrl> expected { TolvanPlatform::URL::twitterProfile(), TolvanPlatform::URL::facebookProfile(),
        TolvanPlatform::URL::linkedInProfile(), TolvanPlatform::URL::dribbbleProfile(),
        TolvanPlatform::URL::privacyPolicy(), TolvanPlatform::URL::termsOfUse() };
    EXPECT_EQ(opened, expected);
}

TEST(AboutViewTest, EachNetworkButtonDrawsTheNetworksMarkAndSaysWhereItLeads)
{
    AboutView view(AboutViewModel([](const QUrl&) { }), "Version 1.0.0 (1)", QString("Copyright"));
    const std::vector<std::pair<QString, QString>> expected { { "logo.twitter", "Tolvan on Twitter" },
        { "logo.facebook", "Tolvan on Facebook" }, { "logo.linkedin", "Tolvan on LinkedIn" },
        { "logo.dribbble", "Tolvan on Dribbble" } };
    // At least four, not exactly four, because the two legal links follow the network buttons.
    // Stopping here also keeps the indexing below within bounds.
    ASSERT_GE(view.linkButtons().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto* button = dynamic_cast<const SocialButton*>(view.linkButtons()[i]);
        ASSERT_NE(button, nullptr);
        // Comparing the name alone would not notice a mark that the platform layer has no symbol
        // for.
        EXPECT_TRUE(Platform::hasSymbol(button->mark())) << button->mark().toStdString();
        EXPECT_EQ(button->mark(), expected[i].first);
        EXPECT_EQ(button->toolTip(), expected[i].second);
        EXPECT_EQ(button->accessibleName(), expected[i].second);
    }
}

// A router that records the links it is asked to open.
class RecordingRoute final : public TolvanRouting::URLRoute {
public:
    void open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

TEST(AboutViewTest, TheSlotsContentOpensItsLinksThroughTheWindowsRouter)
{
    RecordingRoute router;
    std::unique_ptr<QWidget> content(makeAboutContent(router));
    auto* view = dynamic_cast<AboutView*>(content.get());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->linkButtons().size(), 6U);
    // The last of the six buttons is the terms link; the size check above makes back() valid.
    view->linkButtons().back()->click();
    EXPECT_EQ(router.opened, std::vector<QUrl> { TolvanPlatform::URL::termsOfUse() });
    EXPECT_EQ(view->versionLabel()->text(), "Version 0.1.0 (1)");
}

TEST(AboutViewTest, ACopyrightLongerThanTwoLinesIsCutWithAnEllipsis)
{
    const QFont font;
    const QString shortText = QStringLiteral("Copyright 2026");
    EXPECT_EQ(twoLineCopyright(shortText, font, 200), shortText);

    // The sentence has 54 characters with its trailing space, so six copies make 324, far more
    // than two lines of 200 pixels can hold.
    const QString longText = QString("Copyright 2026 the Tolvan developers and contributors ").repeated(6);
    const QString cut = twoLineCopyright(longText, font, 200);
    const QStringList lines = cut.split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // Measured with the same font that was passed to the cutter, since widths from another font
    // would say nothing about its result.
    for (const QString& line : lines)
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(line), 200);
}

TEST(AboutViewTest, TheWindowIsTitledForTheTaskbar)
{
    AboutWindowController controller([](const QUrl&) { });
    EXPECT_EQ(controller.window()->windowTitle(), "About Tolvan");
    EXPECT_EQ(controller.window()->size(), QSize(320, 340));
    EXPECT_EQ(controller.aboutView()->versionLabel()->text(), "Version 0.1.0 (1)");
}

} // namespace
} // namespace Tolvan
