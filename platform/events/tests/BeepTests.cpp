#include <Platform/Beep.h>

#include <gtest/gtest.h>

namespace Platform {
namespace {

TEST(BeepTest, AnInjectedHandlerTakesTheBellsPlaceUntilCleared)
{
    int beeps = 0;
    setBeepHandler([&] { ++beeps; });
    beep();
    beep();
    setBeepHandler({});
    // The bell itself: without an X display it does nothing.
    beep();
    EXPECT_EQ(beeps, 2);
}

} // namespace
} // namespace Platform
