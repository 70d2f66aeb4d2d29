/*
 * Checks the on-screen display: a square window that stays for one second, fades for half a second
 * and then deletes itself. Time is driven by hand, with the scheduler handling delays and the
 * timebase handling animation, so tests can stop at exact moments and look at opacity, visibility
 * and lifetime. Clicks are sent to the native window, and event filters on the inner views show
 * that the press never reaches them. Table-driven cases check the layout of symbol and texts, and
 * a last test checks that the service resolves to one instance.
 */
#include <TolvanUI/DIRegistrations.h>
#include <TolvanUI/OSDHostingView.h>
#include <TolvanUI/OSDService.h>
#include <TolvanUI/OSDWindow.h>
#include <TolvanUI/StackView.h>
#include <TolvanUI/SymbolView.h>
#include <TolvanUI/TemplateTextView.h>
#include <TolvanUI/VisualEffectView.h>

#include <Platform/WindowLevel.h>

#include <FakeClock.h>
#include <ManualAnimationTimebase.h>
#include <ManualScheduler.h>

#include <QApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace TolvanUI {
namespace {

// The service on a manual scheduler, and animations on the manual clock;
// `pass` moves both together, a frame at a time.
class OSDServiceTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Windows whose fade was not played to the end are still alive. They are deleted while the
        // fixture's scheduler and timebase exist, and so that the next test's windows() does not
        // find them.
        for (OSDWindow* window : windows())
            delete window;
    }

    void pass(double seconds)
    {
        constexpr double kFrame = 1.0 / 60.0;
        // The small tolerance keeps rounding in the running sum from adding an almost empty extra
        // step.
        for (double done = 0; done < seconds - 1e-9; done += kFrame) {
            // The last step is cut to fit: 0.09 s is five whole frames, about 0.0833 s, and then
            // about 0.0067 s.
            const double step = std::min(kFrame, seconds - done);
            scheduler.advance(Platform::Duration(step));
            timebase.advance(step);
        }
        // No event loop runs here to carry out deleteLater, so deferred deletions are delivered by
        // hand. After this call a guard on a finished window reads null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QList<OSDWindow*> windows()
    {
        QList<OSDWindow*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<OSDWindow*>(widget))
                found << window;
        }
        return found;
    }

    // What the pointer does to press on the display's symbol: it enters the
    // column, then presses there.
    static void press(OSDWindow& window)
    {
        StackView* column = window.hostingView()->column();
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(column, &enter);
        // The click goes to the window's handle, so the column's centre is converted to window
        // coordinates.
        const QPoint centre = column->mapTo(&window, column->rect().center());
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, centre);
    }

    // Read through the guard: the window deletes itself once it is done.
    template<typename Read, typename Value>
    static Value read(const QPointer<OSDWindow>& window, Read read, Value gone)
    {
        if (const OSDWindow* live = window.data(); live != nullptr)
            return read(*live);
        return gone;
    }
    // A deleted window reads as -1, which no real opacity can be, so a check for more than 0 fails
    // if the window has gone too early.
    static double opacity(const QPointer<OSDWindow>& w) { return read(w, [](const OSDWindow& x) { return x.windowOpacity(); }, -1.0); }
    static bool isShown(const QPointer<OSDWindow>& w) { return read(w, [](const OSDWindow& x) { return x.isVisible(); }, false); }
    static bool isOrderedOut(const QPointer<OSDWindow>& w) { return read(w, [](const OSDWindow& x) { return x.isOrderedOut(); }, false); }
    static QRect frame(const QPointer<OSDWindow>& w) { return read(w, [](const OSDWindow& x) { return x.geometry(); }, QRect()); }

    // Declaration order matters: the scheduler is built on the clock and the service on the
    // scheduler, so each must exist before, and outlive, the one that uses it.
    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler { clock };
    Platform::ManualAnimationTimebase timebase;
    OSDService service { scheduler };
};

TEST_F(OSDServiceTest, TheWindowIsABorderlessSquareAboveEverythingThatTakesNoFocus)
{
    // makeWindow returns a window that is not yet shown and that the caller must delete.
    std::unique_ptr<OSDWindow> window(service.makeWindow({ QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {} }));
    EXPECT_EQ(window->size(), QSize(200, 200));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Platform::windowLevel(*window), Platform::WindowLevel::kScreenSaver);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    ASSERT_NE(window->effectView(), nullptr);
    EXPECT_EQ(window->effectView()->material(), VisualEffectMaterial::HUDWindow);
    EXPECT_EQ(window->effectView()->cornerRadius(), 20.0);
    // No compositor offscreen: opaque, the corners cut by a mask.
    EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
    // With a radius of 20 the point (1, 1) lies in the part cut from the corner, while the middle
    // of the top edge stays inside the mask.
    EXPECT_FALSE(window->mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(window->mask().contains(QPoint(100, 1)));
    EXPECT_TRUE(window->mask().contains(QPoint(100, 100)));
}

TEST_F(OSDServiceTest, ShowsCentredWithItsBottom140AboveThePrimaryScreensBottom)
{
    service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {});
    ASSERT_EQ(windows().size(), 1);
    OSDWindow& window = *windows().front();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(window.isVisible());
    // QRect's bottom is the last row inside, hence the + 1 on both sides to compare true edges.
    EXPECT_EQ(window.geometry().bottom() + 1, screen.bottom() + 1 - 140);
    // 340 is the gap of 140 plus the window's height of 200. On a screen 800 high that starts at
    // 0, the top is at 460 and the lower edge at 660.
    EXPECT_EQ(window.y(), screen.y() + screen.height() - 340);
    // The horizontal centre comes from the available area, unlike the vertical position, which is
    // measured on the full screen. One pixel is allowed for rounding.
    EXPECT_NEAR(window.geometry().center().x(), QGuiApplication::primaryScreen()->availableGeometry().center().x(), 1);
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(OSDServiceTest, VisibleForASecondThenFadesForHalfASecondAndGoes)
{
    service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {});
    QPointer<OSDWindow> window = windows().front();
    pass(0.99);
    EXPECT_DOUBLE_EQ(opacity(window), 1.0);
    // Now 1.25 s after the show, half way through the fade.
    pass(0.26);
    EXPECT_GT(opacity(window), 0.0);
    EXPECT_LT(opacity(window), 0.5) << "easeOut is past half way at half time";
    EXPECT_TRUE(isShown(window));
    // At 1.55 s the fade, which ends at 1.5 s, is over.
    pass(0.3);
    EXPECT_TRUE(window.isNull()) << "ordered out and released";
}

TEST_F(OSDServiceTest, TwoShowsFadeOnTheirOwnSchedules)
{
    service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {});
    QPointer<OSDWindow> first = windows().front();
    pass(0.5);
    service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {});
    ASSERT_EQ(windows().size(), 2);
    // The list of top-level widgets has no fixed order, so the second window is picked as the one
    // that is not the first.
    QPointer<OSDWindow> second = windows().at(windows().front() == first ? 1 : 0);
    EXPECT_EQ(frame(second), frame(first)) << "the same place";

    // The second window is only 0.6 s old here, so it must still be fully opaque.
    pass(0.6); // 1.1 s after the first show
    EXPECT_LT(opacity(first), 1.0);
    EXPECT_DOUBLE_EQ(opacity(second), 1.0);
    // The first window passed its end at 1.5 s, while the second, at 1.1 s of age, has just begun
    // to fade.
    pass(0.5); // 1.6 s
    EXPECT_TRUE(first.isNull());
    EXPECT_GT(opacity(second), 0.0);
    EXPECT_LT(opacity(second), 1.0);
    EXPECT_TRUE(isShown(second));
    pass(0.5); // 2.1 s
    EXPECT_TRUE(second.isNull());
}

TEST_F(OSDServiceTest, AClickIsSwallowedAndRunsOnClickATenthOfASecondLater)
{
    int clicks = 0;
    service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, [&] { ++clicks; });
    OSDWindow& window = *windows().front();
    int pressesSeen = 0;
    struct PressCounter : QObject {
        int& count;
        explicit PressCounter(int& c) : count(c) { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a press and 0 for any other event.
            count += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter(pressesSeen);
    // Both the column and the symbol in it are watched, so a press that got through to either
    // would be counted.
    window.hostingView()->column()->installEventFilter(&counter);
    window.hostingView()->symbol()->installEventFilter(&counter);

    press(window);
    EXPECT_EQ(pressesSeen, 0);
    EXPECT_EQ(clicks, 0);
    pass(0.09);
    EXPECT_EQ(clicks, 0);
    // This makes 0.11 s since the click, just past the delay of 0.1 s; the check before it was at
    // 0.09 s.
    pass(0.02);
    EXPECT_EQ(clicks, 1);
}

TEST_F(OSDServiceTest, WithoutOnClickAClickIsStillSwallowed)
{
    service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {});
    OSDWindow& window = *windows().front();
    int pressesSeen = 0;
    struct PressCounter : QObject {
        int& count;
        explicit PressCounter(int& c) : count(c) { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter(pressesSeen);
    window.hostingView()->symbol()->installEventFilter(&counter);
    press(window);
    EXPECT_EQ(pressesSeen, 0);
    // With no closure to run, the click schedules nothing, and the window's own fade remains its
    // only pending work.
    EXPECT_EQ(window.pendingCount(), 1u) << "only the fade";
}

TEST_F(OSDServiceTest, AClickJustBeforeTheEndKeepsTheWindowUntilOnClickRan)
{
    int clicks = 0;
    service.show(QStringLiteral("checkmark"), {}, {}, [&] { ++clicks; });
    QPointer<OSDWindow> window = windows().front();
    // The click comes at 1.45 s, so its closure is due at 1.55 s, after the fade ends at 1.5 s. At
    // 1.52 s the window is hidden but kept alive for the pending click; at 1.57 s the closure has
    // run and the window is released.
    pass(1.45);
    press(*window);
    pass(0.07); // the fade has ended
    EXPECT_TRUE(isOrderedOut(window));
    EXPECT_FALSE(isShown(window));
    EXPECT_EQ(clicks, 0);
    pass(0.05);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(window.isNull());
}

// What the display shows for its texts.
struct ContentCase {
    const char* name;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    // False only when there is neither title nor subtitle; the symbol then stands alone.
    bool textsShown;
    QString subtitleText; // as drawn, without its symbols
    int inlineSymbols;
};

// Markup in a title must come out letter for letter. An icon token in a subtitle becomes one
// inline image, and the spaces on either side of it stay, which is why the expected text has two
// in a row.
const ContentCase kContentCases[] = {
    { "symbol_only", std::nullopt, std::nullopt, false, {}, 0 },
    { "title_only", QStringLiteral("Copied"), std::nullopt, true, {}, 0 },
    { "markup_in_the_title_is_text", QStringLiteral("<b>Copied</b>"), std::nullopt, true, {}, 0 },
    { "title_and_subtitle", QStringLiteral("Copied"), QStringLiteral("3 items"), true, QStringLiteral("3 items"), 0 },
    { "subtitle_with_an_icon_token", QStringLiteral("Copied"), QStringLiteral("Paste with {icon:command} V"), true,
        QStringLiteral("Paste with  V"), 1 },
};

// GoogleTest finds this by argument-dependent lookup, so it has to share a namespace with
// ContentCase. Failures then print the row's name.
void PrintTo(const ContentCase& row, std::ostream* out) { *out << row.name; }

// The parameter comes through WithParamInterface because OSDServiceTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class OSDContentTest : public OSDServiceTest, public testing::WithParamInterface<ContentCase> {};

// Inline images are characters with an image format, so the count walks the fragments of every
// block and looks at their formats.
int countImages(const QTextDocument& document)
{
    int images = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            images += it.fragment().charFormat().isImageFormat() ? 1 : 0;
    }
    return images;
}

TEST_P(OSDContentTest, LaysOutTheSymbolAndTextsInASquare)
{
    const ContentCase& row = GetParam();
    std::unique_ptr<OSDWindow> window(service.makeWindow({ QStringLiteral("checkmark"), row.title, row.subtitle, {} }));
    // A child widget reports itself visible only while its window is shown, so the check on the
    // texts needs this.
    window->show();
    EXPECT_EQ(window->size(), QSize(200, 200));
    OSDHostingView& hosting = *window->hostingView();
    EXPECT_EQ(hosting.geometry(), QRect(0, 0, 200, 200));
    EXPECT_EQ(hosting.symbol()->size(), QSize(86, 86));
    EXPECT_EQ(hosting.texts()->isVisible(), row.textsShown);

    const QRect column = hosting.column()->geometry();
    // The tolerance covers QRect's rounding: the centre of a width of 200 starting at 0 is 99, not
    // 100.
    EXPECT_NEAR(column.center().x(), 100, 1);
    EXPECT_NEAR(column.center().y(), 100, 1);
    // The symbol's position is mapped into the hosting view so that it can be compared with the
    // column and the texts.
    const QRect symbol(hosting.symbol()->mapTo(&hosting, QPoint(0, 0)), hosting.symbol()->size());
    EXPECT_NEAR(symbol.center().x(), 100, 1);
    if (!row.textsShown) {
        EXPECT_NEAR(symbol.center().y(), 100, 1) << "the symbol stands alone in the middle";
        return;
    }
    const QRect texts(hosting.texts()->mapTo(&hosting, QPoint(0, 0)), hosting.texts()->size());
    // Adding 1 to the symbol's last row gives its true lower edge, so 16 is the number of free
    // rows between symbol and texts.
    EXPECT_EQ(texts.top() - (symbol.bottom() + 1), 16);
    ASSERT_NE(hosting.title(), nullptr);
    EXPECT_EQ(hosting.title()->text(), *row.title);
    EXPECT_EQ(hosting.title()->textFormat(), Qt::PlainText);
    if (!row.subtitle) {
        // Without a subtitle no view is made for it, so callers must expect null here.
        EXPECT_EQ(hosting.subtitle(), nullptr);
        return;
    }
    ASSERT_NE(hosting.subtitle(), nullptr);
    EXPECT_EQ(hosting.subtitle()->geometry().top() - (hosting.title()->geometry().bottom() + 1), 4);
    EXPECT_EQ(hosting.subtitle()->plainText(), row.subtitleText);
    EXPECT_EQ(countImages(hosting.subtitle()->document()), row.inlineSymbols);
}

INSTANTIATE_TEST_SUITE_P(Cases, OSDContentTest, testing::ValuesIn(kContentCases),
    [](const testing::TestParamInfo<ContentCase>& row) { return std::string(row.param.name); });

TEST(OSDRegistrationTest, EveryUserGetsTheOneService)
{
    TolvanDI::DI::withMocks([] {
        const auto first = TolvanDI::DI::resolve(osdService);
        ASSERT_NE(first, nullptr);
        // Resolving twice must give the same pointer, so all users share one service.
        EXPECT_EQ(first, TolvanDI::DI::resolve(osdService));
    });
}

} // namespace
} // namespace TolvanUI
