/*
 * Raises a bottom sheet over a plain window and checks its measured spacing, its buttons, how
 * changes to a live model reach the built view, and the self-advancing image gallery. present()
 * stores a model and then raises the sheet, whose factory reads the fixture's context, model and
 * scheduler to build the view. The gallery's time passes only when a test advances the manual
 * scheduler, so its page changes fall at exact moments. Taps run through the model to a
 * presentation context, and their outcome is read from the dismissal count and the handler's
 * showNextScreen value.
 */
#include <TolvanOnboarding/BottomSheetView.h>

#include "BottomSheetContentViews.h"
#include "BottomSheetPresentationContextImpl.h"

#include <TolvanOnboarding/MainPresentationContext.h>
#include <TolvanOnboarding/NextScreenHandler.h>

#include <TolvanUI/BottomSheet.h>
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/SwitchToggle.h>
#include <TolvanUI/SymbolView.h>
#include <TolvanUI/TolvanButton.h>

#include <FakeClock.h>
#include <ManualAnimationTimebase.h>
#include <ManualScheduler.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace TolvanOnboarding {
namespace {

using namespace BottomSheetParts;

QImage solidImage(Qt::GlobalColor color)
{
    // A QImage made from a size starts with undefined pixels, hence the fill.
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Makes a new, parentless icon on each call. Tests find it by its object name, and its fixed
// height of 64 enters the expected space above the title.
QWidget* iconView()
{
    auto* icon = new QWidget;
    icon->setObjectName(QStringLiteral("toggleIcon"));
    icon->setFixedSize(64, 64);
    return icon;
}

// A window that raises a sheet for the fixture's model over a step
// screen's context that has a next screen, the way a step screen does.
class BottomSheetViewTest : public testing::Test {
protected:
    BottomSheetViewTest()
    {
        m_window.resize(700, 700);
        m_window.show();
    }

    // The model has to be stored before the sheet is raised, because the factory reads m_model
    // while building the view. Events are processed last so that the layout has settled before a
    // test measures it.
    BottomSheetView& present(std::shared_ptr<BottomSheetViewModel> model)
    {
        m_model = std::move(model);
        m_sheet.setPresented(true);
        EXPECT_TRUE(m_sheet.isPresented());
        auto* view = m_sheet.sheet()->findChild<BottomSheetView*>();
        EXPECT_NE(view, nullptr);
        QApplication::processEvents();
        return *view;
    }

    // Where `widget` sits in the sheet.
    QRect inSheet(const QWidget* widget) const
    {
        // QRect::bottom() is top + height - 1, which is why the tests add or subtract 1 when they
        // measure gaps. A title at 24 that is 20 high has its bottom at 43, so a subtitle 8 below
        // it starts at 43 + 1 + 8 = 52.
        return QRect(widget->mapTo(m_sheet.sheet(), QPoint(0, 0)), widget->size());
    }

    Platform::ManualAnimationTimebase m_timebase;
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
    std::shared_ptr<NextScreenHandler> m_handler = std::make_shared<NextScreenHandler>(true);
    std::shared_ptr<MainPresentationContext> m_context = std::make_shared<MainPresentationContext>(nullptr, m_handler);
    std::shared_ptr<BottomSheetViewModel> m_model;
    QWidget m_window;
    int m_dismissals { 0 };
    // Declared last so that it is destroyed first: the sheet and its view go while the scheduler,
    // context and model they were built from still exist. The factory runs at presentation, not
    // here, so it picks up whatever model present() stored.
    TolvanUI::BottomSheet m_sheet { m_window,
        [this] { return new BottomSheetView(m_context, m_model, m_scheduler); }, [this] { ++m_dismissals; } };
};

// The content comes from a function, so it is made inside the running test and not during static
// initialisation, when the table itself is built.
struct SpacingCase {
    const char* name;
    std::function<std::optional<BottomSheetContent>()> content;
    int spaceAboveTitle;
    // Space between the subtitle and the primary button, for the contents
    // that show only space there.
    std::optional<int> spaceBelowSubtitle;
};

// The toggle row expects 48 + 64 + 16 = 128 above the title, where 64 is the height of iconView().
// The success row is computed from kPointSize, so it follows a change of the mark's size. Rows
// with nullopt have a card or gallery between subtitle and button, so there is no plain gap to
// measure.
const SpacingCase kSpacingCases[] = {
    { "no_content", [] { return std::optional<BottomSheetContent>(); }, 24, 48 },
    { "success_mark", [] { return std::optional<BottomSheetContent>(BottomSheetSuccess {}); },
        40 + SuccessContentView::kPointSize + 8, 48 },
    { "toggle_icon", [] { return std::optional<BottomSheetContent>(BottomSheetToggle { iconView, "Keep", false, {} }); },
        48 + 64 + 16, std::nullopt },
    { "gallery", [] { return std::optional<BottomSheetContent>(BottomSheetGallery { { solidImage(Qt::red) }, QUuid::createUuid() }); },
        24, std::nullopt },
};

class BottomSheetSpacingTest : public BottomSheetViewTest, public testing::WithParamInterface<SpacingCase> {};

TEST_P(BottomSheetSpacingTest, PutsTheContentsSpaceAroundTitleAndSubtitle)
{
    auto& view = present(std::make_shared<BottomSheetViewModel>("Title", BottomSheetSubtitle::text("A paragraph."),
        "Done", std::nullopt, GetParam().content()));
    EXPECT_EQ(inSheet(view.titleLabel()).top(), GetParam().spaceAboveTitle);
    const QRect subtitle = inSheet(view.subtitleRow());
    // The gap of 8 between title and subtitle holds for each kind of content; only the space
    // outside the pair varies.
    EXPECT_EQ(subtitle.top(), inSheet(view.titleLabel()).bottom() + 1 + 8);
    if (GetParam().spaceBelowSubtitle) {
        EXPECT_EQ(inSheet(view.primaryButton()).top() - subtitle.bottom() - 1, *GetParam().spaceBelowSubtitle);
    }
}

INSTANTIATE_TEST_SUITE_P(Contents, BottomSheetSpacingTest, testing::ValuesIn(kSpacingCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(BottomSheetViewTest, AToggleCardKeepsTheButtonWidthAndReportsEachFlip)
{
    // The card starts on, so two clicks must report off and then on. The callback writes to this
    // local list, which lets the test compare both the values and their order.
    std::vector<bool> changes;
    auto& view = present(std::make_shared<BottomSheetViewModel>("Title", BottomSheetSubtitle::text("Text"), "Done",
        std::nullopt, BottomSheetToggle { iconView, "Include images", true, [&](bool on) { changes.push_back(on); } }));
    auto* card = view.contentRow()->findChild<ToggleContentView*>();
    ASSERT_NE(card, nullptr);
    auto* icon = view.headerRow()->findChild<QWidget*>("toggleIcon");
    ASSERT_NE(icon, nullptr);
    // The icon is 64 wide, an even number, so QRect::center() rounds down: centred, its left edge
    // is at kWidth / 2 - 32 and its centre reads kWidth / 2 - 32 + 31, one less than half the
    // width.
    EXPECT_EQ(inSheet(icon).center().x(), TolvanUI::BottomSheet::kWidth / 2 - 1);
    EXPECT_EQ(card->card()->width(), 380);
    EXPECT_TRUE(card->isOn());
    card->toggle()->click();
    card->toggle()->click();
    EXPECT_EQ(changes, (std::vector<bool> { false, true }));

    // A new title keeps the card and the user's choice.
    card->toggle()->click();
    // The third click left the toggle off, while the new content says on. The card must survive as
    // the same object, take the new label and ignore the new initial value, or an update of the
    // text would undo what the user chose.
    m_model->content = BottomSheetContent(BottomSheetToggle { iconView, "Include files", true, {} });
    EXPECT_EQ(view.contentRow()->findChild<ToggleContentView*>(), card);
    EXPECT_FALSE(card->isOn());
    EXPECT_EQ(card->toggle()->accessibleName(), "Include files");
}

// Swaps subtitles on one live sheet, so each row also checks that nothing of the row before it
// remains. A single step gets no numeral, and an empty step list still counts as steps for the
// title's alignment.
TEST_F(BottomSheetViewTest, StepsAreNumberedFromTwoOnAndTheTitleFollowsTheSubtitleKind)
{
    struct Case {
        BottomSheetSubtitle subtitle;
        QStringList numerals;
        Qt::Alignment titleAlignment;
    };
    const Case cases[] = {
        { BottomSheetSubtitle::text("Paragraph"), {}, Qt::AlignHCenter },
        { BottomSheetSubtitle::steps({ "Only step" }), {}, Qt::AlignLeading },
        { BottomSheetSubtitle::steps({ "Open", "Choose the second of the entries in the list, then confirm it", "Confirm" }),
            { "1.circle", "2.circle", "3.circle" },
            Qt::AlignLeading },
        { BottomSheetSubtitle::steps({}), {}, Qt::AlignLeading },
    };
    auto& view = present(std::make_shared<BottomSheetViewModel>("Title", BottomSheetSubtitle::text("x"), "Done"));
    for (const Case& row : cases) {
        // The numerals and labels are read right after this assignment with no event processing
        // between, so the view has to rebuild the subtitle synchronously.
        m_model->subtitle = row.subtitle;
        QStringList numerals;
        for (auto* symbol : view.subtitleRow()->findChildren<TolvanUI::SymbolView*>()) {
            EXPECT_TRUE(symbol->hasSymbol());
            numerals << symbol->name();
        }
        EXPECT_EQ(numerals, row.numerals);
        EXPECT_EQ(view.titleLabel()->alignment() & Qt::AlignHorizontal_Mask, row.titleAlignment);
        const auto labels = view.subtitleRow()->findChildren<QLabel*>();
        // A paragraph is one label and steps are one label each, so the empty list expects none.
        // Numerals are symbol views and do not add to the count.
        EXPECT_EQ(labels.size(), row.subtitle.kind == BottomSheetSubtitle::Kind::text ? 1 : row.subtitle.stepList.size());
        // Each wrapped text is exactly as tall as its lines at its width.
        m_sheet.sheet()->adjustSize();
        QApplication::processEvents();
        for (const QLabel* label : labels)
            EXPECT_EQ(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
}

// Measures the same sheet before and after a second button appears: the distance of 16 to the
// lower edge moves from the primary button to the secondary one.
TEST_F(BottomSheetViewTest, OneButtonEndsSixteenAboveTheEdgeTwoAreEightApart)
{
    auto& view = present(std::make_shared<BottomSheetViewModel>("Title", BottomSheetSubtitle::text("Text"), "Done"));
    const int sheetHeight = m_sheet.sheet()->height();
    EXPECT_EQ(view.secondaryButton(), nullptr);
    EXPECT_EQ(sheetHeight - inSheet(view.primaryButton()).bottom() - 1, 16);
    EXPECT_EQ(view.primaryButton()->buttonStyle(), TolvanUI::TolvanButtonStyle::Filled);
    EXPECT_EQ(view.primaryButton()->width(), 380);

    m_model->secondaryButtonTitle = QString("Not now");
    QApplication::processEvents();
    // The button was added to a sheet already on screen, so the sheet is resized to its new
    // content before any position or height is read.
    m_sheet.sheet()->adjustSize();
    ASSERT_NE(view.secondaryButton(), nullptr);
    const QRect primary = inSheet(view.primaryButton());
    const QRect secondary = inSheet(view.secondaryButton());
    EXPECT_EQ(secondary.top() - primary.bottom() - 1, 8);
    EXPECT_EQ(m_sheet.sheet()->height() - secondary.bottom() - 1, 16);
    EXPECT_EQ(view.secondaryButton()->buttonStyle(), TolvanUI::TolvanButtonStyle::Plain);
    EXPECT_EQ(view.secondaryButton()->text(), "Not now");
}

// The button is looked up through a function because it exists only once the test has presented
// the view.
struct PressCase {
    const char* name;
    std::function<QAbstractButton*(BottomSheetView&)> button;
};

const PressCase kPressCases[] = {
    { "primary", [](BottomSheetView& view) -> QAbstractButton* { return view.primaryButton(); } },
    { "secondary", [](BottomSheetView& view) -> QAbstractButton* { return view.secondaryButton(); } },
    { "close", [](BottomSheetView& view) -> QAbstractButton* { return view.closeButton(); } },
};

class BottomSheetPressTest : public BottomSheetViewTest, public testing::WithParamInterface<PressCase> {};

TEST_P(BottomSheetPressTest, ClosesTheSheetOnceAndStaysOnTheScreen)
{
    auto& view = present(std::make_shared<BottomSheetViewModel>("Title", BottomSheetSubtitle::text("Text"), "Done",
        QString("Later")));
    // Guarded, since the press closes the sheet that owns the button; the pointer turns null if
    // the button is deleted with it.
    QPointer<QAbstractButton> button = GetParam().button(view);
    ASSERT_TRUE(button);
    button->click();
    QApplication::processEvents();
    EXPECT_FALSE(m_sheet.isPresented());
    // Exactly one dismissal: a press that closed the sheet by two routes would count 2 here.
    EXPECT_EQ(m_dismissals, 1);
    EXPECT_FALSE(m_handler->showNextScreen.value());
}

INSTANTIATE_TEST_SUITE_P(Buttons, BottomSheetPressTest, testing::ValuesIn(kPressCases),
    [](const auto& row) { return std::string(row.param.name); });

// A model whose buttons move the flow on or end it.
class MovingOnModel final : public BottomSheetViewModel {
public:
    MovingOnModel()
        : BottomSheetViewModel("Title", BottomSheetSubtitle::text("Text"), "Next", QString("Finish"))
    {
    }
    void primaryButtonTapped(BottomSheetPresentationContext& context) override
    {
        // Read inside the tap and before moving on, so the test sees what the context answers at
        // the moment a model would ask.
        sawNextScreen = context.hasNextScreen();
        context.showNextScreen();
    }
    void secondaryButtonTapped(BottomSheetPresentationContext& context) override { context.finish(); }
    bool sawNextScreen { false };
};

TEST_F(BottomSheetViewTest, AModelMovingOnClosesTheSheetFirstThenMovesTheFlow)
{
    auto model = std::make_shared<MovingOnModel>();
    auto& view = present(model);
    view.primaryButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(model->sawNextScreen);
    EXPECT_EQ(m_dismissals, 1);
    EXPECT_TRUE(m_handler->showNextScreen.value());
}

// Shows that the sheet's context does not own the screen's context. Each of its three calls must
// still close the sheet, so that a sheet can never be stuck open after its screen has gone.
TEST(BottomSheetPresentationContextTest, WithTheScreenGoneItOnlyClosesTheSheet)
{
    auto handler = std::make_shared<NextScreenHandler>(true);
    auto context = std::make_shared<MainPresentationContext>(nullptr, handler);
    int dismissals = 0;
    BottomSheetPresentationContextImpl sheetContext(context, [&] { ++dismissals; });
    EXPECT_TRUE(sheetContext.hasNextScreen());
    // Drops the only owner. The handler is still held by the test, so the answer turning false
    // comes from the lost context alone.
    context.reset();
    EXPECT_FALSE(sheetContext.hasNextScreen());
    sheetContext.showNextScreen();
    sheetContext.finish();
    sheetContext.dismissBottomSheet();
    // One each from showNextScreen, finish and dismissBottomSheet.
    EXPECT_EQ(dismissals, 3);
    EXPECT_FALSE(handler->showNextScreen.value());
}

class GalleryTest : public BottomSheetViewTest {
protected:
    // Colours alternate so that neighbouring pages differ. Passing an id lets a test later replace
    // the images under the same identity; by default each call gets a fresh one.
    GalleryContentView& presentGallery(int imageCount, QUuid id = QUuid::createUuid())
    {
        QList<QImage> images;
        for (int index = 0; index < imageCount; ++index)
            images << solidImage(index % 2 ? Qt::blue : Qt::green);
        auto& view = present(std::make_shared<BottomSheetViewModel>("Title", BottomSheetSubtitle::text("Text"), "Done",
            std::nullopt, BottomSheetGallery { images, id }));
        m_view = &view;
        return *gallery();
    }

    GalleryContentView* gallery() const { return m_view->contentRow()->findChild<GalleryContentView*>(); }

    // Advances by one full interval, enough for one automatic page change.
    void tick() { m_scheduler.advance(GalleryContentView::kInterval); }

    // Sends press, move and release directly to the widget, so the horizontal travel is exactly
    // `distance` and does not depend on the real pointer. The move carries no changed button but
    // reports the left one as held, as Qt does during a drag.
    void drag(QWidget& widget, int distance)
    {
        const QPointF start(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, start, widget.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
        const QPointF end = start + QPointF(distance, 0);
        QMouseEvent move(QEvent::MouseMove, end, widget.mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, widget.mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
    }

    BottomSheetView* m_view { nullptr };
};

TEST_F(GalleryTest, AdvancesEveryIntervalAndStopsOnTheLastPage)
{
    auto& gallery = presentGallery(3);
    EXPECT_EQ(gallery.pageCount(), 3);
    EXPECT_EQ(gallery.pageButton(0)->text(), "1");
    EXPECT_EQ(gallery.pageButton(2)->text(), "3");
    EXPECT_EQ(gallery.selection(), 0);
    // The interval is 2.5 seconds: nothing has moved at 2.4, and the further 0.1 completes it.
    m_scheduler.advance(Platform::Duration(2.4));
    EXPECT_EQ(gallery.selection(), 0);
    m_scheduler.advance(Platform::Duration(0.1));
    EXPECT_EQ(gallery.selection(), 1);
    // The selection changes with the tick itself; the page button is checked only after the
    // animation has been run to its end.
    m_timebase.runUntilIdle();
    EXPECT_TRUE(gallery.pageButton(1)->isChecked());
    tick();
    EXPECT_EQ(gallery.selection(), 2);
    // Reaching the last page does not stop the timer. The next tick finds no page to go to and
    // stops it, so three pages take three ticks.
    EXPECT_TRUE(gallery.isAdvancing());
    tick();
    EXPECT_EQ(gallery.selection(), 2);
    EXPECT_FALSE(gallery.isAdvancing());
    EXPECT_EQ(m_scheduler.activeTimerCount(), 0u);
}

// The threshold is inclusive: 9 points leave the advance running and 10 end it. After that a full
// interval must not change the page.
TEST_F(GalleryTest, ADragOfTenPointsStopsTheAdvanceAShorterOneDoesNot)
{
    auto& gallery = presentGallery(3);
    drag(*gallery.pages(), 9);
    EXPECT_TRUE(gallery.isAdvancing());
    drag(*gallery.pages(), 10);
    EXPECT_FALSE(gallery.isAdvancing());
    tick();
    EXPECT_EQ(gallery.selection(), 0);
}

// A click, unlike a drag, keeps the advance running, and the tick counts on from the chosen page:
// index 2 goes to 3, not from 0 to 1.
TEST_F(GalleryTest, AClickedPageIsWhereTheNextTickMovesOnFrom)
{
    auto& gallery = presentGallery(4);
    QTest::mouseClick(gallery.pageButton(2), Qt::LeftButton);
    EXPECT_EQ(gallery.selection(), 2);
    EXPECT_TRUE(gallery.isAdvancing());
    tick();
    EXPECT_EQ(gallery.selection(), 3);
}

TEST_F(GalleryTest, NoneOrOneImageStopsAtTheFirstTick)
{
    for (int count : { 0, 1 }) {
        SCOPED_TRACE(count);
        auto& gallery = presentGallery(count);
        EXPECT_TRUE(gallery.isAdvancing());
        tick();
        EXPECT_FALSE(gallery.isAdvancing());
        EXPECT_EQ(gallery.selection(), 0);
        // Takes the sheet down so that the next count is presented in a newly raised one.
        m_sheet.setPresented(false);
    }
}

// Three ticks run the gallery to its stop; hiding and showing the same widget must then reset the
// page and restart the timer.
TEST_F(GalleryTest, ReappearingStartsAgainFromTheFirstPage)
{
    auto& gallery = presentGallery(3);
    tick();
    tick();
    tick();
    ASSERT_FALSE(gallery.isAdvancing());
    gallery.hide();
    gallery.show();
    EXPECT_EQ(gallery.selection(), 0);
    EXPECT_TRUE(gallery.isAdvancing());
    tick();
    EXPECT_EQ(gallery.selection(), 1);
}

TEST_F(GalleryTest, ANewIdMakesAFreshGalleryTheSameIdKeepsIt)
{
    const QUuid id = QUuid::createUuid();
    QPointer<GalleryContentView> first = &presentGallery(3, id);
    tick();
    // Same id with two images in place of three: the gallery object and its selection of 1 are
    // kept, and the third page's button is gone.
    m_model->content = BottomSheetContent(BottomSheetGallery { { solidImage(Qt::red), solidImage(Qt::red) }, id });
    EXPECT_EQ(gallery(), first.data());
    EXPECT_EQ(first->selection(), 1);
    EXPECT_EQ(first->pageCount(), 2);
    EXPECT_TRUE(first->pageButton(1)->isChecked());
    EXPECT_EQ(first->pageButton(2), nullptr);

    m_model->content = BottomSheetContent(BottomSheetGallery { { solidImage(Qt::red), solidImage(Qt::red) }, QUuid::createUuid() });
    QApplication::processEvents();
    GalleryContentView* second = gallery();
    ASSERT_NE(second, nullptr);
    // `first` is a guarded pointer, so if the old gallery has been deleted this compares with null
    // and cannot be misled by a new object at the same address.
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->selection(), 0);
    EXPECT_EQ(second->pageCount(), 2);
}

} // namespace
} // namespace TolvanOnboarding
