/*
 * Pins down how an item stores its types: an ordered list without repeats, where a type has bytes,
 * possibly empty ones, or is listed with none. The cases fill items through the constructor and
 * setData, then check the list, the bytes and equality.
 */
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
    // Setting a type again replaces its bytes but keeps its place, so public.png stays ahead of
    // public.html.
    item.setData("public.png", QByteArray("two"));
    EXPECT_EQ(item.types(), QStringList({ "public.png", "public.html" }));
    EXPECT_EQ(item.data("public.png"), QByteArray("two"));
}

TEST(SystemPasteboardItemTest, AbsentBytesKeepTheTypeListedWithoutBytes)
{
    SystemPasteboardItem item({ { "public.png", "one" } });
    // std::nullopt drops the bytes "one" yet does not remove the type from the list.
    item.setData("public.png", std::nullopt);
    EXPECT_EQ(item.types(), QStringList({ "public.png" }));
    EXPECT_FALSE(item.hasData("public.png"));
    EXPECT_EQ(item.data("public.png"), std::nullopt);
}

TEST(SystemPasteboardItemTest, EmptyBytesAreBytes)
{
    const SystemPasteboardItem item({ { "app.tolvan.Tolvan", "" } });
    // Comparing with an empty QByteArray also proves that the optional holds a value. A type that
    // was not listed gives std::nullopt instead.
    EXPECT_EQ(item.data("app.tolvan.Tolvan"), QByteArray());
    EXPECT_EQ(item.data("public.png"), std::nullopt);
}

// Items are equal when they list the same types in the same order with the
// same bytes, however the bytes got there.
TEST(SystemPasteboardItemTest, EqualityFollowsTypesInOrderAndTheirBytes)
{
    SystemPasteboardItem filledLater;
    // Listing public.png first without bytes reserves its place, so filling it last still gives
    // the order png, html.
    filledLater.setData("public.png", std::nullopt);
    filledLater.setData("public.html", QByteArray("<p>"));
    filledLater.setData("public.png", QByteArray("one"));
    const SystemPasteboardItem filled({ { "public.png", "one" }, { "public.html", "<p>" } });
    EXPECT_EQ(filledLater, filled);

    const SystemPasteboardItem reordered({ { "public.html", "<p>" }, { "public.png", "one" } });
    EXPECT_FALSE(reordered == filled);
    SystemPasteboardItem withoutBytes = filled;
    withoutBytes.setData("public.html", std::nullopt);
    EXPECT_FALSE(withoutBytes == filled);
    // Empty bytes and absent bytes must stay unequal, even though neither has content to show.
    SystemPasteboardItem emptied = filled;
    emptied.setData("public.html", QByteArray());
    EXPECT_FALSE(emptied == withoutBytes);
}

} // namespace
