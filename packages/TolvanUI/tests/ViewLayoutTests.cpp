/*
 * Tests the helpers that put views into a host, show or hide them and draw them into an image.
 * With a block, addSubviews parents the views first, then runs the block once and activates the
 * constraints it returns; the host ends up with an AnchorLayout. Without a block it only parents
 * them. The snapshot tests check the size and a pixel of a widget of one known colour, and the
 * empty case.
 */
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AnchorLayout.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

using namespace TolvanUI;

TEST(ViewLayoutTest, AddSubviewsAddsInOrderBeforeRunningTheBlock)
{
    QWidget host;
    auto* first = new QWidget;
    auto* second = new QWidget;
    int runs = 0;
    const LayoutConstraints constraints = addSubviews(host, { first, second }, [&] {
        ++runs;
        // The block sees the views already in place.
        EXPECT_EQ(first->parentWidget(), &host);
        EXPECT_EQ(second->parentWidget(), &host);
        return XXLayoutAnchorProvider(first).size(10, 10);
    });
    EXPECT_EQ(runs, 1);
    // The order among the host's children is also the stacking order, so the second view lies
    // above the first.
    EXPECT_EQ(host.children().indexOf(first) < host.children().indexOf(second), true);
    ASSERT_EQ(constraints.size(), 2u);
    EXPECT_TRUE(constraints[0]->isActive() && constraints[1]->isActive());
    // Without a constraint of its own, the second view is still handed to constraints.
    EXPECT_EQ(Platform::frameTranslation(*second), Platform::FrameTranslation::Off);
    EXPECT_NE(qobject_cast<Platform::AnchorLayout*>(host.layout()), nullptr);
}

TEST(ViewLayoutTest, AddSubviewsWithNoViewsStillActivatesTheBlock)
{
    QWidget host;
    auto* existing = new QWidget(&host);
    int runs = 0;
    const LayoutConstraints constraints = addSubviews(host, {}, [&] {
        ++runs;
        return XXLayoutAnchorProvider(existing).size(4, 4);
    });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(constraints.at(0)->isActive());
}

TEST(ViewLayoutTest, PlainAddSubviewsOnlyAdds)
{
    QWidget host;
    auto* view = new QWidget;
    addSubviews(host, { view });
    EXPECT_EQ(view->parentWidget(), &host);
    EXPECT_EQ(Platform::frameTranslation(*view), Platform::FrameTranslation::On);
    EXPECT_EQ(host.layout(), nullptr);
}

TEST(ViewLayoutTest, ExplicitlyHiddenViewsStayHiddenWhenAdded)
{
    QWidget host;
    host.show();
    auto* shown = new QWidget;
    auto* hidden = new QWidget;
    // Qt does not show a widget added to a parent already on screen, so addSubviews has to show
    // the first; the explicit hide() is what marks the second to be left alone.
    hidden->hide();
    addSubviews(host, { shown, hidden }, [] { return LayoutConstraints {}; });
    EXPECT_TRUE(isVisible(*shown));
    EXPECT_FALSE(isVisible(*hidden));
    setIsVisible(*shown, false);
    EXPECT_TRUE(shown->isHidden());
    setIsVisible(*hidden, true);
    EXPECT_TRUE(hidden->isVisible());
}

namespace {

class Swatch final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x20, 0x80, 0xc0)); }
};

} // namespace

TEST(ViewLayoutTest, SnapshotDrawsTheViewAtItsSize)
{
    Swatch swatch;
    swatch.resize(40, 20);
    const QImage image = snapshotImage(swatch);
    ASSERT_FALSE(image.isNull());
    // The image is in device pixels: at a ratio of 2 it is 80 × 40.
    EXPECT_EQ(image.size(), QSize(40, 20) * image.devicePixelRatio());
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0x20, 0x80, 0xc0));
}

TEST(ViewLayoutTest, SnapshotOfEmptyBoundsIsAnEmptyImage)
{
    QWidget view;
    // One zero side is enough to make the bounds empty.
    view.resize(0, 30);
    EXPECT_TRUE(snapshotImage(view).isNull());
}
