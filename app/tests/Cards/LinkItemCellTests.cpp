/*
 * Checks how a link card divides its space between preview, header and footer. A table crosses the
 * preview setting with the pictures and title a link has, and reads the result from a compact
 * card. The other tests reconfigure or transition a single card to follow the icon's offset, the
 * fill ratio of the page image and the tool tips. Links are made by the fixture's linkItem, whose
 * last two arguments decide whether there is a page image and a site icon.
 */
#include "CardKindTestSupport.h"

#include <TolvanApp/Cards/LinkItemCell.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/InitialContent.h>

namespace Tolvan::CardTesting {
namespace {

using CompactStyle = ItemCell::HeaderView::CompactStyle;

// What the item carries, whereas Icon below is what the card makes of it. PageImage items carry a
// site icon too, so those rows also show that the page image wins over the icon.
enum class Picture { PageImage, IconOnly, Neither };
enum class Icon { PageImageShown, SiteIcon, Compass };

// What a compact link card shows for each kind of link, with previews on
// and off.
struct LinkCase {
    const char* name;
    bool previews;
    Picture picture;
    bool titled;
    // expected
    Icon icon;
    int titleLines; // -1: hidden
    int urlLines; // 0: no limit
    bool fullAddress;
    CompactStyle compactStyle;
    // 0 puts the content beneath the header, and 32 starts it below.
    double contentTop;
    // Lets a failure message print the row's name instead of the raw bytes of the struct.
    friend void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }
};

// The three styles have to stay above the table. Objects in one source file are initialised in
// order of definition, and the rows copy these values.
const CompactStyle kGradient = CompactStyle::gradient();
const CompactStyle kClear = CompactStyle::transparent(false);
const CompactStyle kSeparated = CompactStyle::transparent(true);

// With previews on, title and address share two lines: one each, or both for the address when
// there is no title. With previews off the title may take three lines and the address is
// unlimited.
const LinkCase kLinkCases[] = {
    { "on_image_title", true, Picture::PageImage, true, Icon::PageImageShown, 1, 1, false, kGradient, 0 },
    { "on_image_untitled", true, Picture::PageImage, false, Icon::PageImageShown, -1, 2, false, kGradient, 0 },
    { "on_icon_title", true, Picture::IconOnly, true, Icon::SiteIcon, 1, 1, false, kClear, 0 },
    { "on_icon_untitled", true, Picture::IconOnly, false, Icon::SiteIcon, -1, 2, false, kClear, 0 },
    { "on_neither_title", true, Picture::Neither, true, Icon::Compass, 1, 1, false, kClear, 0 },
    { "on_neither_untitled", true, Picture::Neither, false, Icon::Compass, -1, 2, false, kClear, 0 },
    { "off_image_title", false, Picture::PageImage, true, Icon::PageImageShown, 3, 0, true, kSeparated, 32 },
    { "off_image_untitled", false, Picture::PageImage, false, Icon::PageImageShown, -1, 0, true, kSeparated, 32 },
    { "off_icon_title", false, Picture::IconOnly, true, Icon::SiteIcon, 3, 0, true, kSeparated, 32 },
    { "off_icon_untitled", false, Picture::IconOnly, false, Icon::SiteIcon, -1, 0, true, kSeparated, 32 },
    { "off_neither_title", false, Picture::Neither, true, Icon::Compass, 3, 0, true, kSeparated, 32 },
    { "off_neither_untitled", false, Picture::Neither, false, Icon::Compass, -1, 0, true, kSeparated, 32 },
};

class LinkItemCellTableTest : public CardKindTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkItemCellTableTest, ShowsTheLinksParts)
{
    const LinkCase& row = GetParam();
    withCards([&] {
        // Written before the card is made and configured, so the card meets the setting from the
        // start.
        Settings::write(*defaults, Settings::linkPreviews(), row.previews);
        LinkItemCell& card = makeCard<LinkItemCell>();
        const QString url = QStringLiteral("https://www.example.org/articles/one?page=2");
        TolvanCore::LinkSnippet* item = linkItem(url, row.titled ? std::optional<QString>("A page") : std::nullopt,
            row.picture == Picture::PageImage, row.picture != Picture::Neither);
        card.configure(*item, SizeClass::Compact, historyContext(), std::nullopt);
        settle();

        const LinkPreviewView& preview = card.previewView();
        EXPECT_EQ(!preview.isHidden(), row.previews);
        // isHidden reports a widget's own flag, not that of its parent. The choice between image
        // and icon can therefore be checked even in the rows where the whole preview is hidden.
        EXPECT_EQ(!preview.imageView().isHidden(), row.icon == Icon::PageImageShown);
        EXPECT_EQ(!preview.iconView().isHidden(), row.icon != Icon::PageImageShown);
        if (row.icon == Icon::Compass) {
            EXPECT_EQ(preview.iconView().symbolName(), "safari");
            EXPECT_EQ(preview.iconView().symbolPointSize(), 40);
        } else if (row.icon == Icon::SiteIcon) {
            // A pixel inside the picture proves that the item's own icon is shown, not just that
            // some image is set.
            EXPECT_EQ(preview.iconView().image().pixelColor(4, 4), QColor(Qt::darkRed));
        } else {
            EXPECT_EQ(preview.imageView().image().size(), QSize(120, 63));
        }
        EXPECT_EQ(preview.iconViewYAnchorConstraint()->constant(), 16);

        const LinkFooterView& footer = card.footerView();
        EXPECT_EQ(footer.titleLabel().isHidden(), row.titleLines < 0);
        // A hidden title has -1 lines in the table, which is no limit a label could have, so the
        // comparison is skipped.
        if (row.titleLines > 0) {
            EXPECT_EQ(footer.titleLabel().maximumLines(), row.titleLines);
        }
        EXPECT_EQ(footer.urlLabel().maximumLines(), row.urlLines);
        EXPECT_EQ(footer.urlLabel().text(), row.fullAddress ? url : "example.org/articles/one?page=2");
        EXPECT_EQ(card.headerView().compactStyle(), row.compactStyle);
        EXPECT_EQ(card.appliedLayout().contentViewTopOffset, row.contentTop);
    });
}

INSTANTIATE_TEST_SUITE_P(Links, LinkItemCellTableTest, testing::ValuesIn(kLinkCases),
    [](const auto& row) { return std::string(row.param.name); });

using LinkItemCellTest = CardKindTest;

TEST_F(LinkItemCellTest, TheIconMovesDownInCompactAlongTheTransition)
{
    withCards([&] {
        LinkItemCell& card = makeCard<LinkItemCell>();
        card.configure(*linkItem("https://example.org", std::nullopt, false, true), SizeClass::Regular,
            historyContext(), std::nullopt);
        // A reference to the constraint is kept, so each constant read below is that of the same
        // constraint after a transition step.
        const Platform::LayoutConstraintRef& offset = card.previewView().iconViewYAnchorConstraint();
        EXPECT_EQ(offset->constant(), 0);
        // The offset is 0 in regular and 16 in compact, so half way it must be 0.5 * 16 = 8.
        card.transition(SizeClass::Regular, SizeClass::Compact, 0.5);
        EXPECT_EQ(offset->constant(), 8);
        card.transition(SizeClass::Regular, SizeClass::Compact, 1.0);
        EXPECT_EQ(offset->constant(), 16);
    });
}

// First-run links draw their page image filling the preview; any other
// link keeps the kit's 0.8 likeness before it fills.
TEST_F(LinkItemCellTest, FirstRunLinksFillTheirPreview)
{
    withCards([&] {
        LinkItemCell& card = makeCard<LinkItemCell>();
        const QString firstRun
            = TolvanCore::InitialContent::linkURLs(TolvanCore::InitialContent::all()).value(0);
        // value(0) gives an empty string when the list has no links, and the test would then not
        // be about a first-run link at all.
        ASSERT_FALSE(firstRun.isEmpty());
        card.configure(*linkItem(firstRun, std::nullopt, true, false), SizeClass::Regular, historyContext(), std::nullopt);
        EXPECT_EQ(card.previewView().imageView().scaleToFillRatio(), 1.0);
        // The same card is used again on purpose: the ratio must go back to 0.8 and not keep the
        // 1.0 of the item before.
        card.configure(*linkItem("https://example.org", std::nullopt, true, false), SizeClass::Regular,
            historyContext(), std::nullopt);
        EXPECT_EQ(card.previewView().imageView().scaleToFillRatio(), 0.8);
    });
}

// With previews on the address shows short and its tool tip is the whole
// address; the title's tool tip shows only when the title is cut.
TEST_F(LinkItemCellTest, ToolTipsAddWhatTheLabelsDoNotShow)
{
    withCards([&] {
        LinkItemCell& card = makeCard<LinkItemCell>();
        const QString url = QStringLiteral("https://www.example.org/a");
        card.configure(*linkItem(url, QStringLiteral("Short"), false, false), SizeClass::Regular, historyContext(),
            std::nullopt);
        // Whether a title is cut depends on the width its label has, so the layout has to run
        // before the tool tips are read.
        layOut();
        EXPECT_EQ(card.footerView().urlLabel().toolTip(), url);
        EXPECT_EQ(card.footerView().titleLabel().toolTip(), QString());

        // The address stays the same and only the title grows, so the new tool tip can come from
        // the length of the title alone.
        const QString longTitle = QStringLiteral("A title far too long to fit on the single line a card gives it");
        card.configure(*linkItem(url, longTitle, false, false), SizeClass::Regular, historyContext(), std::nullopt);
        layOut();
        EXPECT_EQ(card.footerView().titleLabel().toolTip(), longTitle);
    });
}

} // namespace
} // namespace Tolvan::CardTesting
