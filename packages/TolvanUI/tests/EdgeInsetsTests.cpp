/*
 * Checks the EdgeInsets factories, the replacing methods, the sums and the conversion to Qt
 * margins. Each table row holds a value already made and the four edges it must equal, in the
 * order top, left, bottom, right.
 */
#include <TolvanUI/EdgeInsets.h>

#include <gtest/gtest.h>

using namespace TolvanUI;

namespace {

struct InsetsCase {
    const char* name;
    EdgeInsets made;
    EdgeInsets expected;
};

// Four different values, so an edge that is swapped or overwritten by mistake shows up in the
// comparison.
constexpr EdgeInsets k1234 { 1, 2, 3, 4 };

// The replacing methods return a new value; k1234 is constant, so each of those rows starts from
// 1, 2, 3, 4.
const InsetsCase kCases[] = {
    { "zero", EdgeInsets::zero(), { 0, 0, 0, 0 } },
    { "uniform", EdgeInsets::uniform(5), { 5, 5, 5, 5 } },
    { "only_top", EdgeInsets::onlyTop(5), { 5, 0, 0, 0 } },
    { "only_left", EdgeInsets::onlyLeft(5), { 0, 5, 0, 0 } },
    { "only_bottom", EdgeInsets::onlyBottom(5), { 0, 0, 5, 0 } },
    { "only_right", EdgeInsets::onlyRight(5), { 0, 0, 0, 5 } },
    { "horizontal", EdgeInsets::horizontal(5), { 0, 5, 0, 5 } },
    { "vertical", EdgeInsets::vertical(5), { 5, 0, 5, 0 } },
    { "replacing_top", k1234.replacingTop(8), { 8, 2, 3, 4 } },
    { "replacing_left", k1234.replacingLeft(8), { 1, 8, 3, 4 } },
    { "replacing_bottom", k1234.replacingBottom(8), { 1, 2, 8, 4 } },
    { "replacing_right", k1234.replacingRight(8), { 1, 2, 3, 8 } },
    { "replacing_horizontal", k1234.replacingHorizontal(8), { 1, 8, 3, 8 } },
    { "replacing_vertical", k1234.replacingVertical(8), { 8, 2, 8, 4 } },
};

void PrintTo(const InsetsCase& row, std::ostream* out) { *out << row.name; }

class EdgeInsetsTest : public testing::TestWithParam<InsetsCase> { };

TEST_P(EdgeInsetsTest, SetsOnlyTheNamedEdges)
{
    EXPECT_EQ(GetParam().made, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EdgeInsetsTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EdgeInsetsSumTest, SumsAndQtMarginsKeepTheirEdges)
{
    EXPECT_EQ(k1234.verticalSum(), 4);
    EXPECT_EQ(k1234.horizontalSum(), 6);
    // QMarginsF takes left, top, right, bottom, so 1, 2, 3, 4 turns into 2, 1, 4, 3.
    EXPECT_EQ(k1234.toMargins(), QMarginsF(2, 1, 4, 3));
}

} // namespace
