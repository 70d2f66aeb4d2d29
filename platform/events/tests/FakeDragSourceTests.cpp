/*
 * Checks the fake drag source through its callbacks: moves and the end arrive in order, the end
 * comes once, and a new drag may begin from within it.
 */
#include "FakeDragSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace Platform {
namespace {

// The fake plays the pointer: a test begins a drag, moves it and drops it,
// and the source hears it as it would from Qt.
TEST(FakeDragSourceTest, ReportsMovesThenOneEnd)
{
    FakeDragSource drags;
    QObject source;
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("application/x-tolvan-index"), "3");
    std::vector<QPoint> moves;
    std::vector<Qt::DropAction> ends;
    drags.beginDrag(source, std::move(data), {}, { 4, 5 },
        { [&](QPoint point) { moves.push_back(point); }, [&](QPoint, Qt::DropAction action) { ends.push_back(action); } });
    ASSERT_TRUE(drags.isDragging());
    EXPECT_EQ(drags.mimeData()->data(QStringLiteral("application/x-tolvan-index")), "3");
    drags.moveTo({ 10, 10 });
    drags.moveTo({ 20, 10 });
    drags.drop({ 20, 10 }, Qt::MoveAction);
    // No drag runs any more, so this second drop must report nothing; `ends` keeps the move alone.
    drags.drop({ 20, 10 }, Qt::CopyAction);
    EXPECT_EQ(moves, (std::vector<QPoint> { { 10, 10 }, { 20, 10 } }));
    EXPECT_EQ(ends, (std::vector<Qt::DropAction> { Qt::MoveAction }));
    EXPECT_FALSE(drags.isDragging());
}

// The end callback begins a second drag while cancel is still on the stack. The first drag has to
// be cleared before its callback runs, since clearing afterwards would wipe out the new one and
// leave isDragging false.
TEST(FakeDragSourceTest, TheEndMayBeginTheNextDrag)
{
    FakeDragSource drags;
    QObject source;
    int ended = 0;
    drags.beginDrag(source, std::make_unique<QMimeData>(), {}, {},
        { nullptr, [&](QPoint, Qt::DropAction) {
             ++ended;
             drags.beginDrag(source, std::make_unique<QMimeData>(), {}, {}, {});
         } });
    drags.cancel({});
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(drags.isDragging());
    EXPECT_EQ(drags.beginCount(), 2);
}

} // namespace
} // namespace Platform
