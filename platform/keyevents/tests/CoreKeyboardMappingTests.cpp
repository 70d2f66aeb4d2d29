#include "CoreKeyboardMapping.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

constexpr std::uint32_t kV = 0x76;
constexpr std::uint32_t kQ = 0x71;

// Keycodes 8 to 12, three columns each.
CoreKeyboardMapping mapping(std::vector<std::uint32_t> keysyms) { return { 8, 3, std::move(keysyms) }; }

TEST(CoreKeyboardMappingTest, SpareKeycodeIsTheHighestWithoutAnyKeysym)
{
    const auto keymap = mapping({
        0, 0, 0, // 8: empty
        kQ, 0, 0, // 9
        0, 0, 0, // 10: empty
        0, 0, kV, // 11: only a later column holds a keysym, still in use
        kQ, kQ, 0, // 12
    });
    EXPECT_EQ(findSpareKeycode(keymap), std::optional<std::uint8_t>(10));
}

TEST(CoreKeyboardMappingTest, FullMappingHasNoSpareKeycode)
{
    EXPECT_EQ(findSpareKeycode(mapping({ kQ, 0, 0, kV, 0, 0 })), std::nullopt);
    EXPECT_EQ(findSpareKeycode(CoreKeyboardMapping {}), std::nullopt);
}

TEST(CoreKeyboardMappingTest, SpareKeycodeStaysWithinOneByte)
{
    // A server's mapping ends at 255; a malformed one running past it must
    // not yield a keycode that wraps round to a key in use.
    CoreKeyboardMapping keymap { 250, 1, std::vector<std::uint32_t>(10, 0) };
    keymap.keysyms[5] = kQ; // 255 in use
    EXPECT_EQ(findSpareKeycode(keymap), std::optional<std::uint8_t>(254));
}

TEST(CoreKeyboardMappingTest, BindingIsOursOnlyWhileTheKeycodeHoldsNothingElse)
{
    const auto keymap = mapping({
        kV, kV, 0, // 8: our binding, widened with NoSymbol by the server
        kQ, 0, 0, // 9: someone else's key
        kV, kQ, 0, // 10: more than ours
        0, 0, 0, // 11: unbound
    });
    EXPECT_TRUE(holdsOnly(keymap, 8, kV));
    EXPECT_FALSE(holdsOnly(keymap, 9, kV));
    EXPECT_FALSE(holdsOnly(keymap, 10, kV));
    EXPECT_FALSE(holdsOnly(keymap, 11, kV));
    EXPECT_FALSE(holdsOnly(keymap, 200, kV)) << "outside the mapping";
    EXPECT_FALSE(holdsOnly(keymap, 7, kV)) << "below the first keycode";
}

} // namespace
} // namespace Platform
