/*
 * Checks that readSize reports a size only when it differs from the last one, starts with the
 * current size if the widget was already given one, and stops once the object it returns is
 * deleted.
 */
#include <TolvanUI/SizeReader.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace TolvanUI {
namespace {

TEST(SizeReaderTest, ReportsEachNewSizeOnce)
{
    QWidget view;
    std::vector<QSize> sizes;
    readSize(view, [&](QSize size) { sizes.push_back(size); });
    view.resize(120, 40);
    view.show();
    // The same size as before, so it must add no entry.
    view.resize(120, 40);
    view.resize(200, 40);
    EXPECT_EQ(sizes, (std::vector<QSize> { { 120, 40 }, { 200, 40 } }));
}

TEST(SizeReaderTest, AViewAlreadySizedIsReadAtOnceAndDeletingStops)
{
    QWidget view;
    view.resize(60, 30);
    std::vector<QSize> sizes;
    auto* reader = readSize(view, [&](QSize size) { sizes.push_back(size); });
    EXPECT_EQ(sizes, (std::vector<QSize> { { 60, 30 } }));
    delete reader;
    view.resize(70, 30);
    EXPECT_EQ(sizes.size(), 1u);
}

} // namespace
} // namespace TolvanUI
