/*
 * Checks how the static build functions of LayoutBuilder turn single constraints, groups, optional
 * values and either-or branches into one flat list. The constraints are widths made on a plain
 * widget that the fixture owns.
 */
#include <TolvanUI/LayoutBuilder.h>

#include <QWidget>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

class LayoutBuilderTest : public testing::Test {
protected:
    LayoutConstraintRef make(double width) { return Platform::LayoutItem(&view).widthAnchor().equalToConstant(width); }

    QWidget view;
};

} // namespace

TEST_F(LayoutBuilderTest, EmptyBlockYieldsNothing)
{
    EXPECT_TRUE(LayoutBuilder::buildBlock().empty());
}

TEST_F(LayoutBuilderTest, GroupsFlattenInStatementOrderKeepingDuplicates)
{
    const LayoutConstraintRef a = make(1);
    const LayoutConstraintRef b = make(2);
    const LayoutConstraintRef c = make(3);
    const LayoutConstraintRef d = make(4);
    // A group is spliced in where it stands, so a, {b, c}, d gives four entries, in the order
    // written.
    EXPECT_EQ(LayoutBuilder::buildBlock(a, LayoutConstraints { b, c }, d), (LayoutConstraints { a, b, c, d }));
    EXPECT_EQ(LayoutBuilder::buildBlock(a, a), (LayoutConstraints { a, a }));
    // Building a list leaves its constraints inactive.
    EXPECT_FALSE(a->isActive());
}

TEST_F(LayoutBuilderTest, OptionalAndEitherBlocks)
{
    const LayoutConstraintRef a = make(1);
    const LayoutConstraintRef b = make(2);
    EXPECT_TRUE(LayoutBuilder::buildOptional(std::nullopt).empty());
    EXPECT_EQ(LayoutBuilder::buildOptional(LayoutConstraints { a, b }), (LayoutConstraints { a, b }));
    const bool condition = false;
    const LayoutConstraints chosen = condition ? LayoutBuilder::buildEither(LayoutConstraints { a }) : LayoutBuilder::buildEither(LayoutConstraints { b });
    // The condition is false, so the chosen list is {b}, and it stays ahead of a because it is
    // passed first.
    EXPECT_EQ(LayoutBuilder::buildBlock(chosen, a), (LayoutConstraints { b, a }));
}
