/*
 * Exercises the previews that open beside items in the list: how big they are, where their popover
 * goes, how it opens and closes, and what they load. Size and content tests build a preview with
 * makeItemPreview and inspect it directly, with the screen fixed through the services they pass.
 * Focus, selection and opening tests go through a real list view, whose quick look owns the
 * popover under test. Link tests talk to a local HTTP server, and file tests to real files in a
 * temporary folder. Work that finishes later is awaited by turning the event loop with a time
 * limit.
 */
#include "ItemListTestSupport.h"

#include <TolvanApp/ItemList/FileItemPreview.h>
#include <TolvanApp/ItemList/ItemPreview.h>
#include <TolvanApp/ItemList/ItemPreviewPopover.h>
#include <TolvanApp/ItemList/LinkItemPreview.h>
#include <TolvanApp/ItemList/TextItemPreview.h>
#include <TolvanApp/PreviewBackgroundColor.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanUI/Easing.h>
#include <TolvanUI/Palette.h>

#include <Platform/DispatchQueue.h>
#include <Platform/LinkAddressPolicy.h>
#include <Platform/LinkMetadataProviderImpl.h>

#include <LocalHttpServer.h>
#include <ManualAnimationTimebase.h>

#include <gmock/gmock.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>

#include <sys/stat.h>

namespace Tolvan {
namespace {

using ItemListTesting::ItemListTest;

const QSize kScreen(1440, 900);

// Runs the event loop until `done` holds, for at most five seconds.
template<typename Condition>
bool spinUntil(Condition done)
{
    // Both sources of work have to be turned here: Qt's own events, and the blocks queued for the
    // platform's main queue. processEvents returns as soon as nothing is pending, so this polls
    // without sleeping, and `done` runs many times and must have no side effects. The last call
    // after the loop counts a condition that came true on the final pass, and tells success from a
    // timeout.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Platform::drainMainQueue();
    }
    return done();
}

// Pins the screen to kScreen so that the sizes expected below do not depend on the machine running
// the tests. It works on its own copy, so the caller's services keep their screenSize and the
// other members pass through unchanged.
ItemPreviewServices onScreen(ItemPreviewServices services = {})
{
    services.screenSize = [] { return kScreen; };
    return services;
}

// One row of the sizing table. Half of the 1440 × 900 screen is 720 × 450, and the smaller of the
// two ratios scales both sides: 1000 × 3000 gives 0.72 and 0.15, so 0.15 applies and the box is
// 150 × 450. A 4000 × 1 line scales by 0.18, which would leave no height, so one pixel is kept. A
// picture without a size gets 300 × 300, a third of the screen's height on both sides.
struct ImageSizeCase {
    const char* name;
    QSizeF image;
    QSize expected;
};

// The box takes the picture's shape: made smaller to fit half the screen,
// never larger than the picture.
const ImageSizeCase kImageSizeCases[] = {
    { "wide_is_held_to_half_the_width", { 4000, 1000 }, { 720, 180 } },
    { "small_keeps_its_size", { 100, 100 }, { 100, 100 } },
    { "landscape_below_a_third_keeps_its_size", { 320, 200 }, { 320, 200 } },
    { "tall_is_held_to_half_the_height", { 1000, 3000 }, { 150, 450 } },
    { "in_bounds_keeps_its_size", { 600, 400 }, { 600, 400 } },
    { "a_line_keeps_a_pixel", { 4000, 1 }, { 720, 1 } },
    { "no_size_is_a_third_square", { 0, 0 }, { 300, 300 } },
};

class ImagePreviewSizeTest : public testing::TestWithParam<ImageSizeCase> { };

TEST_P(ImagePreviewSizeTest, FitsTheScreenWithoutGrowing)
{
    EXPECT_EQ(ItemPreviewSizes::image(GetParam().image, kScreen), GetParam().expected);
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores, or googletest rejects it.
INSTANTIATE_TEST_SUITE_P(Sizes, ImagePreviewSizeTest, testing::ValuesIn(kImageSizeCases),
    [](const testing::TestParamInfo<ImageSizeCase>& row) { return std::string(row.param.name); });

TEST_F(ItemListTest, TextPreviewsStayBetweenAQuarterAndHalfOfTheScreen)
{
    withStore([&] {
        QString longText;
        for (int line = 0; line < 200; ++line)
            longText += QString(300, QChar('w')) + "\n";
        // 360 × 225 is a quarter of the screen each way, the least a text gets however short it
        // is. The long text, 200 lines of 300 wide letters, runs into both upper limits: 960 is
        // two thirds of the screen's width, and 450 is half its height.
        std::unique_ptr<ItemPreview> small(makeItemPreview(*text("one line"), onScreen(), *defaults));
        std::unique_ptr<ItemPreview> large(makeItemPreview(*text(longText), onScreen(), *defaults));
        EXPECT_EQ(small->size(), QSize(360, 225));
        EXPECT_EQ(large->size(), QSize(960, 450));

        // The factory returns the base type, so the cast also checks that a text item got a text
        // preview. It is asserted because the lines below dereference it.
        auto* plain = dynamic_cast<TextItemPreview*>(small.get());
        ASSERT_NE(plain, nullptr);
        QTextDocument& document = *plain->browser().document();
        EXPECT_EQ(document.toPlainText(), "one line");
        EXPECT_EQ(document.firstBlock().blockFormat().lineHeight(), 110);
        // Without a focus policy of its own the browser cannot take the keyboard away from the
        // list, which the focus test further down relies on.
        EXPECT_EQ(plain->browser().focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(plain->browser().isReadOnly());
    });
}

TEST_F(ItemListTest, StyledTextPreviewsOnItsCardsColourAndPlainTextOnTheCardColour)
{
    withStore([&] {
        // The item carries the same words twice, as RTF and as plain text, the way a styled copy
        // usually arrives. The two ASSERTs make sure the snippet really counts as styled;
        // otherwise the colour check below would test the plain text path instead.
        TolvanCore::PasteboardItem styled = typed(
            "{\\rtf1\\ansi{\\colortbl;\\red200\\green30\\blue30;}\\cf1 Red words}", "public.rtf");
        styled.setString("Red words", "public.utf8-plain-text");
        auto* item = TolvanCore::TextSnippet::make({ styled }, ItemActionTest::view());
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->isPlainText());
        std::unique_ptr<ItemPreview> rich(makeItemPreview(*item, onScreen(), *defaults));
        EXPECT_EQ(rich->popoverBackgroundColor(), previewBackgroundColor(*item));
        auto* richText = dynamic_cast<TextItemPreview*>(rich.get());
        ASSERT_NE(richText, nullptr);
        // The document shows the words without any RTF markup, so the RTF was parsed and not shown
        // as source.
        EXPECT_EQ(richText->browser().document()->toPlainText(), "Red words");

        std::unique_ptr<ItemPreview> plain(makeItemPreview(*text("plain words"), onScreen(), *defaults));
        EXPECT_EQ(plain->popoverBackgroundColor(), TolvanUI::Palette::cardBackground().resolved());
    });
}

TEST_F(ItemListTest, ATextPreviewLoadsNothingFromOutside)
{
    withStore([&] {
        LocalHttpServer server;
        ASSERT_TRUE(server.isListening());
        // The route exists and would answer, so a request for the picture would be recorded by the
        // server and not fail for some other reason.
        server.route("/pixel.png", LocalHttpServer::bytes("not a picture", "image/png"));
        std::unique_ptr<ItemPreview> preview(makeItemPreview(*text("look"), onScreen(), *defaults));
        auto* textPreview = dynamic_cast<TextItemPreview*>(preview.get());
        ASSERT_NE(textPreview, nullptr);
        // A document that names a picture elsewhere gets nothing for it.
        textPreview->browser().setHtml("<p>look <img src=\"" + server.url("/pixel.png").toString() + "\"></p>");
        preview->show();
        // Laid out and painted, the document has asked for every picture it names.
        (void)preview->grab();
        // A request of the program's own sent after that is answered once the
        // server has taken in whatever came before it.
        server.route("/later", LocalHttpServer::html("<html><head><title>Later</title></head></html>"));
        // The server listens on this machine, so the policy must let loopback addresses through
        // for the request to be sent at all.
        Platform::LinkMetadataProviderImpl provider(
            Platform::LinkFetchLimits {}, Platform::LinkAddressPolicy::publicAndLoopback());
        bool answered = false;
        const Platform::AnyCancellable later = provider.fetchMetadata(
            server.url("/later"), [&](const Platform::Result<Platform::LinkMetadata>&) { answered = true; });
        // Waiting for this answer gives the negative check below its meaning. Looking for a
        // missing request straight after the painting could pass merely because the request had
        // not arrived yet.
        ASSERT_TRUE(spinUntil([&] { return answered; }));
        EXPECT_TRUE(server.wasRequested("/later"));
        EXPECT_FALSE(server.wasRequested("/pixel.png"));
    });
}

TEST_F(ItemListTest, AColourFillsItsPopover)
{
    withStore([&] {
        TolvanCore::Snippet* colour = TolvanCore::ColorSnippet::make({ typed("#3366cc", "public.utf8-plain-text") }, ItemActionTest::view());
        ASSERT_NE(colour, nullptr);
        auto* popover = new ItemPreviewPopover();
        ItemPreview* preview = makeItemPreview(*colour, onScreen(), *defaults);
        EXPECT_EQ(preview->size(), QSize(360, 225));
        // The anchor covers y from 600 to 799, leaving 600 pixels above it and 100 below. A
        // preview 225 high only fits above, which the check on the popover's bottom edge confirms.
        popover->show(preview, QRect(600, 600, 200, 200), QRect(0, 0, 1440, 900));
        const QImage drawn = popover->grab().toImage();
        // The centre alone would pass with a coloured preview inside a differently coloured frame.
        // The points three pixels from the left and bottom edges show that the colour reaches
        // across the popover's own border area too.
        for (const QPoint& point : { QPoint(drawn.width() / 2, drawn.height() / 2), QPoint(3, drawn.height() / 2),
                 QPoint(drawn.width() / 2, drawn.height() - 3) })
            EXPECT_EQ(QColor(drawn.pixel(point)), QColor(0x33, 0x66, 0xcc)) << point.x() << "," << point.y();
        EXPECT_LT(popover->geometry().bottom(), 600) << "above the card";
        popover->close();
    });
}

TEST_F(ItemListTest, TheListKeepsTheFocusAfterAClickIntoThePreview)
{
    withList([&] {
        addTexts({ "a longer text to look at" });
        showHistory();
        // Qt gives keyboard focus only to widgets in the active window, so the host is activated
        // first. The ASSERT on hasFocus then makes sure the later check compares against a focus
        // that was really there.
        QApplication::setActiveWindow(host.get());
        view->setFocus();
        ASSERT_TRUE(view->hasFocus());
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        view->showQuickLook(0);
        ItemPreviewPopover* popover = view->quickLookPopover();
        ASSERT_NE(popover, nullptr);
        auto* textPreview = dynamic_cast<TextItemPreview*>(popover->preview());
        ASSERT_NE(textPreview, nullptr);
        // The click goes to the viewport because a scroll area such as QTextBrowser receives its
        // mouse events there, not on the outer widget.
        ItemListTesting::click(*textPreview->browser().viewport(), QPoint(20, 20));
        EXPECT_TRUE(view->hasFocus());
        EXPECT_EQ(view->quickLookPopover(), popover) << "a click inside keeps it open";
        // These two settings keep the window from being activated when it is shown and when it is
        // clicked. If the popover became the active window, the list would lose its focus.
        EXPECT_TRUE(popover->testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(popover->windowFlags() & Qt::WindowDoesNotAcceptFocus);

        ItemListTesting::click(*host, QPoint(5, 5));
        EXPECT_EQ(view->quickLookPopover(), nullptr) << "a click elsewhere closes it";
    });
}

TEST_F(ItemListTest, TheOpenPreviewFollowsTheSelection)
{
    withList([&] {
        auto items = addTexts({ "a", "b" });
        showHistory();
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        view->showQuickLook(0);
        ItemPreviewPopover* popover = view->quickLookPopover();
        ASSERT_NE(popover, nullptr);
        const int firstX = popover->geometry().center().x();
        // The same popover is expected to stay and move: the second card lies to the right of the
        // first, so the centre's x must grow. With only two items, index 5 names no card, and the
        // popover has to close rather than keep showing the last one.
        view->delegate()->showPreview(*view, 1);
        EXPECT_EQ(view->quickLookPopover(), popover);
        EXPECT_GT(popover->geometry().center().x(), firstX);
        view->delegate()->showPreview(*view, 5);
        EXPECT_EQ(view->quickLookPopover(), nullptr) << "past the end it closes";
    });
}

// With a compositor, the first preview grows out of its card and fades in on
// the animation clock, with the preview in place under the picture from the
// start; one that follows the selection, or replaces an opening one, shows at
// once.
TEST_F(ItemListTest, APreviewOpensOutOfItsCardAndFollowsTheSelectionAtOnce)
{
    withList([&] {
        addTexts({ "a", "b" });
        // Created before the popover opens, so that the opening runs on this clock. Time then
        // moves only through advance(), and the states at the start, halfway and at the end can be
        // looked at without racing real time.
        Platform::ManualAnimationTimebase timebase;
        ItemPreviewServices composited;
        composited.hasCompositor = [] { return true; };
        showHistory(composited);
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        view->showQuickLook(0);
        ItemPreviewPopover* popover = view->quickLookPopover();
        ASSERT_NE(popover, nullptr);
        // Takes a point as fractions of the popover, so the checks do not depend on its size.
        // Multiplying by width - 1 and height - 1 keeps 1.0 on the last pixel instead of one past
        // it.
        const auto alphaAt = [&](double x, double y) {
            const QImage drawn = popover->grab().toImage();
            return qAlpha(drawn.pixel(int(x * (drawn.width() - 1)), int(y * (drawn.height() - 1))));
        };
        // openingProgress() holds a value only while the popover is opening, so 0.0 and nullopt
        // mean different things: about to start, and not opening.
        EXPECT_EQ(popover->openingProgress(), 0.0);
        EXPECT_EQ(alphaAt(0.5, 0.5), 0) << "nothing shows before the first frame";
        EXPECT_TRUE(popover->preview()->isVisible()) << "the preview is in place and takes clicks";

        timebase.advance(ItemPreviewPopover::kOpeningDuration / 2);
        // Tests that there is a value, not that it differs from zero, because the next line
        // dereferences it.
        ASSERT_TRUE(popover->openingProgress());
        EXPECT_NEAR(*popover->openingProgress(), TolvanUI::cubicEaseInOut(0.5), 1e-9);
        const int halfway = alphaAt(0.5, 0.5);
        EXPECT_GT(halfway, 0);
        EXPECT_LT(halfway, 255);
        // Grown from the edge facing the card: the far edge is still bare.
        const bool isAbove = popover->geometry().center().y() < view->mapToGlobal(view->rect().center()).y();
        EXPECT_EQ(alphaAt(0.5, isAbove ? 0.02 : 0.98), 0);
        EXPECT_GT(alphaAt(0.5, isAbove ? 0.98 : 0.02), 0);

        // Together with the first half this makes one and a half durations, well past the end. The
        // progress is then gone rather than resting at 1.0, and even the far edge is fully opaque.
        timebase.advance(ItemPreviewPopover::kOpeningDuration);
        EXPECT_EQ(popover->openingProgress(), std::nullopt);
        EXPECT_EQ(alphaAt(0.5, 0.5), 255);
        EXPECT_EQ(alphaAt(0.5, isAbove ? 0.02 : 0.98), 255);

        view->delegate()->showPreview(*view, 1);
        EXPECT_EQ(popover->openingProgress(), std::nullopt) << "following the selection";

        popover->close();
        view->showQuickLook(1);
        popover = view->quickLookPopover();
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->openingProgress(), 0.0) << "a new popover opens again";
        // A quarter in, the opening is still running when the selection moves. The replacement
        // must end it at once, and running the clock until idle afterwards shows that no leftover
        // frame starts it again.
        timebase.advance(ItemPreviewPopover::kOpeningDuration / 4);
        view->delegate()->showPreview(*view, 0);
        EXPECT_EQ(popover->openingProgress(), std::nullopt) << "replaced while opening";
        EXPECT_EQ(alphaAt(0.5, 0.5), 255);
        timebase.runUntilIdle();
        EXPECT_EQ(popover->openingProgress(), std::nullopt);
    });
}

// Without a compositor (the offscreen platform has none) nothing shows
// through the popover: it is opaque, its corners are cut by the window's
// shape, at every size it takes, and it shows at once.
TEST_F(ItemListTest, WithoutACompositorAPreviewIsOpaqueWithItsCornersCut)
{
    withList([&] {
        // The two texts differ greatly in size: one letter against a line of 400 letters followed
        // by 40 empty lines and a last word. Switching between them makes the popover resize, so a
        // mask computed only once would fail for the second.
        addTexts({ "a", QString(400, QChar('w')) + "\n" + QString(40, QChar('\n')) + "tall" });
        // The clock is never advanced here, so a missing opening progress means that no fade was
        // started, not that one has already run out.
        Platform::ManualAnimationTimebase timebase;
        showHistory();
        view->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        view->showQuickLook(0);
        ItemPreviewPopover* popover = view->quickLookPopover();
        ASSERT_NE(popover, nullptr);
        EXPECT_FALSE(popover->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_EQ(popover->openingProgress(), std::nullopt) << "no fade over a backdrop that cannot show";
        for (const int index : { 0, 1 }) {
            view->delegate()->showPreview(*view, index);
            ASSERT_EQ(view->quickLookPopover(), popover);
            const QRegion shape = popover->mask();
            const QRect bounds = popover->rect();
            EXPECT_EQ(shape.boundingRect(), bounds) << "the shape follows the size, preview " << index;
            // QRect's corner points are the outermost pixels inside the rectangle, so these checks
            // hit the very pixels that the rounded shape leaves out. The points in the loop below,
            // the centre and the middles of the top and left edges, show that only the corners are
            // missing.
            for (const QPoint& corner : { bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight() })
                EXPECT_FALSE(shape.contains(corner)) << corner.x() << "," << corner.y() << " of preview " << index;
            for (const QPoint& inside : { bounds.center(), QPoint(bounds.center().x(), 0), QPoint(0, bounds.center().y()) })
                EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y() << " of preview " << index;
        }
        popover->close();
    });
}

// Where the popover goes beside its anchor (a panel's window across the
// bottom of a 1440 × 900 screen, or a window higher up), for a preview of
// 576 × 500.
struct PlacementCase {
    const char* name;
    QRect anchor;
    bool isAbove;
    bool isShrunk;
};

// The numbers decide the side for a preview 500 high. The first anchor leaves 568 pixels above it;
// the second leaves 40 above and 560 below. The third leaves 420 above and 340 below, too little
// either way, so the roomier upper side is taken and the preview is made lower. The last two sit
// at the screen's sides: a preview 576 wide centred on x = 100 would start at -188, so it has to
// be moved inwards.
const PlacementCase kPlacementCases[] = {
    { "above_where_it_fits", QRect(100, 568, 200, 332), true, false },
    { "below_where_only_that_fits", QRect(100, 40, 200, 300), false, false },
    { "on_the_roomier_side_made_smaller", QRect(100, 420, 200, 140), true, true },
    { "beside_the_screens_left_edge", QRect(0, 568, 200, 332), true, false },
    { "beside_the_screens_right_edge", QRect(1240, 568, 200, 332), true, false },
};

class PreviewPlacementTest : public testing::TestWithParam<PlacementCase> { };

TEST_P(PreviewPlacementTest, NeverOverItsAnchorNorAgainstTheScreensEdges)
{
    const PlacementCase& row = GetParam();
    const QRect screen(0, 0, 1440, 900);
    auto* popover = new ItemPreviewPopover();
    auto* preview = new ItemPreview();
    // A plain ItemPreview with a fixed size keeps the case down to placement. The shrunk case
    // shows that the popover may still lower this fixed height; the width stays at 576 in every
    // row.
    preview->setFixedSize(576, 500);
    popover->show(preview, row.anchor, screen);
    const QRect frame = popover->geometry();
    const int margin = ItemPreviewPopover::kScreenMargin;
    EXPECT_TRUE(screen.adjusted(margin, margin, -margin, -margin).contains(frame))
        << "past the screen or against its edge: " << frame.x() << "," << frame.y() << " " << frame.width() << "×"
        << frame.height();
    EXPECT_FALSE(frame.intersects(row.anchor)) << "over the anchor";
    // QRect::bottom() is the last row inside the rectangle, so a popover that ends directly on top
    // of its anchor still counts as above it.
    EXPECT_EQ(frame.bottom() < row.anchor.top(), row.isAbove);
    EXPECT_EQ(preview->height() < 500, row.isShrunk);
    EXPECT_EQ(preview->width(), 576);
    popover->close();
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewPlacementTest, testing::ValuesIn(kPlacementCases),
    [](const auto& row) { return std::string(row.param.name); });

// Hands fetches on to a provider and counts them, so that a fetch not asked
// for is known at once rather than after a wait for a request that never comes.
class CountingLinkMetadataProvider final : public Platform::LinkMetadataProvider {
public:
    explicit CountingLinkMetadataProvider(std::shared_ptr<Platform::LinkMetadataProvider> inner)
        : m_inner(std::move(inner))
    {
    }

    int fetches { 0 };

    // LinkMetadataProvider
    [[nodiscard]] Platform::AnyCancellable fetchMetadata(const QUrl& url, Completion completion) override
    {
        ++fetches;
        // The inner provider's cancellable goes back as it is, so dropping it cancels the real
        // fetch; the wrapper keeps no state of its own for a running one.
        return m_inner->fetchMetadata(url, std::move(completion));
    }

private:
    std::shared_ptr<Platform::LinkMetadataProvider> m_inner;
};

// ItemListTest already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second testing::Test base.
class LinkPreviewTest
    : public ItemListTest
    , public testing::WithParamInterface<bool> { };

TEST_P(LinkPreviewTest, FetchesOnlyWithLinkPreviewsOn)
{
    const bool previewsOn = GetParam();
    // Written before the preview is made, because the preview decides on its fetch while it is
    // being built.
    Settings::write(*defaults, Settings::linkPreviews(), previewsOn);
    withStore([&] {
        LocalHttpServer server;
        ASSERT_TRUE(server.isListening());
        server.route("/page", LocalHttpServer::html("<html><head><title>Fetched Title</title></head></html>"));
        auto* item = dynamic_cast<TolvanCore::LinkSnippet*>(TolvanCore::LinkSnippet::make(
            { TolvanCore::PasteboardItem::linkItem(server.url("/page"), QStringLiteral("Stored Title")) }, ItemActionTest::view()));
        ASSERT_NE(item, nullptr);
        ItemPreviewServices services;
        // Kept under its own type as well as in the services, so that the count can be read after
        // the preview has used the provider.
        auto counting = std::make_shared<CountingLinkMetadataProvider>(
            std::make_shared<Platform::LinkMetadataProviderImpl>(Platform::LinkFetchLimits {},
                Platform::LinkAddressPolicy::publicAndLoopback()));
        services.linkMetadataProvider = counting;
        std::unique_ptr<ItemPreview> preview(makeItemPreview(*item, onScreen(services), *defaults));
        auto* link = dynamic_cast<LinkItemPreview*>(preview.get());
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->size(), QSize(360, 235));
        EXPECT_EQ(link->title(), "Stored Title") << "shown at once";
        EXPECT_EQ(link->address(), server.url("/page").toDisplayString());
        // The preview asks for its fetch as it is made, or never.
        EXPECT_EQ(counting->fetches, previewsOn ? 1 : 0);
        if (previewsOn) {
            EXPECT_TRUE(spinUntil([&] { return link->title() == "Fetched Title"; }));
            EXPECT_TRUE(server.wasRequested("/page"));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Settings, LinkPreviewTest, testing::Bool(),
    [](const testing::TestParamInfo<bool>& row) { return row.param ? "previews_on" : "previews_off"; });

TEST_F(ItemListTest, ClosingALinkPreviewCancelsItsFetch)
{
    withStore([&] {
        LocalHttpServer server;
        LocalHttpServer::Response never;
        // A server that never answers leaves the client as the only side that can end the
        // connection, so the close counted below must come from the cancelled fetch.
        never.ending = LocalHttpServer::Response::Ending::NeverAnswer;
        server.route("/slow", never);
        auto* item = dynamic_cast<TolvanCore::LinkSnippet*>(
            TolvanCore::LinkSnippet::make({ TolvanCore::PasteboardItem::linkItem(server.url("/slow")) }, ItemActionTest::view()));
        ItemPreviewServices services;
        services.linkMetadataProvider = std::make_shared<Platform::LinkMetadataProviderImpl>(
            Platform::LinkFetchLimits {}, Platform::LinkAddressPolicy::publicAndLoopback());
        auto preview = std::unique_ptr<ItemPreview>(makeItemPreview(*item, onScreen(services), *defaults));
        // The request has to reach the server before the preview goes away. Destroyed earlier, the
        // preview might cancel before any connection existed, and there would be no close to
        // count.
        ASSERT_TRUE(spinUntil([&] { return server.wasRequested("/slow"); }));
        preview.reset();
        EXPECT_TRUE(spinUntil([&] { return server.closedByClientCount() == 1; }));
    });
}

// -- files --

class FilePreviewTest : public testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_folder.filePath(name));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. The bytes are on disk when the caller gets the path, since
        // the QFile is closed as it goes out of scope.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir m_folder;
};

TEST_F(FilePreviewTest, ReadsPicturesTextAndOtherwiseDescribes)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = write("p.png", *Platform::encodePng(picture));
    const FilePreviewContent image = loadFilePreview(png);
    EXPECT_EQ(image.kind, FilePreviewContent::Kind::Image);
    EXPECT_EQ(image.image.size(), QSize(4, 3));

    // With the 64 KiB limit this makes 65535 letters, so the first byte of the ü is the last one
    // within the limit and its second byte falls outside. The half character must be dropped,
    // leaving 65535 characters, while `size` still gives the whole file's 65541 bytes.
    QByteArray big(FilePreviewContent::kLargestTextBytes - 1, 'a');
    big += "\xc3\xbc"; // ü cut in two by the limit
    big += "more";
    const FilePreviewContent text = loadFilePreview(write("notes.txt", big));
    EXPECT_EQ(text.kind, FilePreviewContent::Kind::Text);
    EXPECT_EQ(text.text.size(), FilePreviewContent::kLargestTextBytes - 1) << "the first 64 KiB, cut whole";
    EXPECT_EQ(text.size, big.size());

    // The length is passed explicitly because the data starts with a zero byte, at which a plain C
    // string would end.
    const FilePreviewContent binary = loadFilePreview(write("data.bin", QByteArray("\x00\x01\xff", 3)));
    EXPECT_EQ(binary.kind, FilePreviewContent::Kind::Information);
    EXPECT_EQ(binary.name, "data.bin");
    EXPECT_EQ(binary.size, 3);

    const FilePreviewContent missing = loadFilePreview(m_folder.filePath("gone"));
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.name, "gone");
}

TEST_F(FilePreviewTest, AFifoIsNeverOpened)
{
    const QString fifo = m_folder.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening it for reading would block until a writer came.
    const FilePreviewContent content = loadFilePreview(fifo);
    EXPECT_TRUE(content.exists);
    EXPECT_EQ(content.kind, FilePreviewContent::Kind::Information);
    EXPECT_EQ(content.mimeTypeName, "inode/fifo");
    EXPECT_EQ(content.name, "pipe");
    EXPECT_EQ(content.size, std::nullopt);

    ItemPreviewServices services;
    services.workspace = std::make_shared<Platform::FakeWorkspace>();
    // The view reads its file on this queue, so its name and icon are checked right after
    // construction, while the content has to be waited for.
    services.fileQueue = Platform::makeSerialQueue("test.file-preview");
    FileItemPreview view(fifo, services);
    EXPECT_EQ(view.name(), "pipe");
    EXPECT_TRUE(view.hasIcon());
    ASSERT_TRUE(spinUntil([&] { return view.content().has_value(); }));
    EXPECT_EQ(view.content()->mimeTypeName, "inode/fifo");
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
}

} // namespace
} // namespace Tolvan
