#include <PasteboardPrinters.h>
#include <Platform/SystemPasteboardItem.h>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

TEST(SystemPasteboardItemTest, ATypeIsListedOnceAndItsLatestBytesWin)
{
    SystemPasteboardItem item;
    item.setData("public.png", QByteArray("one"));
    item.setData("public.html", QByteArray("<p>"));
    item.setData("public.png", QByteArray("two"));
    EXPECT_EQ(item.types(), QStringList({ "public.png", "public.html" }));
    EXPECT_EQ(item.data("public.png"), QByteArray("two"));
}

TEST(SystemPasteboardItemTest, AbsentBytesKeepTheTypeListedWithoutBytes)
{
    SystemPasteboardItem item({ { "public.png", "one" } });
    item.setData("public.png", std::nullopt);
    EXPECT_EQ(item.types(), QStringList({ "public.png" }));
    EXPECT_FALSE(item.hasData("public.png"));
    EXPECT_EQ(item.data("public.png"), std::nullopt);
}

TEST(SystemPasteboardItemTest, EmptyBytesAreBytes)
{
    const SystemPasteboardItem item({ { "app.tolvan.Tolvan", "" } });
    EXPECT_EQ(item.data("app.tolvan.Tolvan"), QByteArray());
    EXPECT_EQ(item.data("public.png"), std::nullopt);
}

} // namespace
