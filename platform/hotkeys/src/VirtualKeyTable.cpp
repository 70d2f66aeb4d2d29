/*
 * Translates between virtual key codes and XKB key names by searching one constant table in both
 * directions. Both lookups scan the same entries from the front and give an empty optional when
 * nothing matches, so a key without an entry is unknown whichever way it is asked for. The table
 * is built at compile time and does not change, so it needs no set-up call and no locking. No code
 * and no name occurs twice in it, so translating a found key there and back gives the same key
 * again.
 */
#include "VirtualKeyTable.h"

#include <algorithm>
#include <array>

namespace Platform {

namespace {

// The modifier keys follow the modifier mapping (Command is Ctrl, Control is
// Super, Option is Alt). Keys a PC keyboard lacks, and PC keys without a
// virtual key code (Print, Scroll Lock, Pause), are left out.
constexpr std::array kTable {
    VirtualKey { 0, "AC01" }, VirtualKey { 1, "AC02" }, VirtualKey { 2, "AC03" }, VirtualKey { 3, "AC04" },
    VirtualKey { 4, "AC06" }, VirtualKey { 5, "AC05" }, VirtualKey { 6, "AB01" }, VirtualKey { 7, "AB02" },
    VirtualKey { 8, "AB03" }, VirtualKey { 9, "AB04" }, VirtualKey { 10, "LSGT" }, VirtualKey { 11, "AB05" },
    VirtualKey { 12, "AD01" }, VirtualKey { 13, "AD02" }, VirtualKey { 14, "AD03" }, VirtualKey { 15, "AD04" },
    VirtualKey { 16, "AD06" }, VirtualKey { 17, "AD05" }, VirtualKey { 18, "AE01" }, VirtualKey { 19, "AE02" },
    VirtualKey { 20, "AE03" }, VirtualKey { 21, "AE04" }, VirtualKey { 22, "AE06" }, VirtualKey { 23, "AE05" },
    VirtualKey { 24, "AE12" }, VirtualKey { 25, "AE09" }, VirtualKey { 26, "AE07" }, VirtualKey { 27, "AE11" },
    VirtualKey { 28, "AE08" }, VirtualKey { 29, "AE10" }, VirtualKey { 30, "AD12" }, VirtualKey { 31, "AD09" },
    VirtualKey { 32, "AD07" }, VirtualKey { 33, "AD11" }, VirtualKey { 34, "AD08" }, VirtualKey { 35, "AD10" },
    VirtualKey { 36, "RTRN" }, VirtualKey { 37, "AC09" }, VirtualKey { 38, "AC07" }, VirtualKey { 39, "AC11" },
    VirtualKey { 40, "AC08" }, VirtualKey { 41, "AC10" }, VirtualKey { 42, "BKSL" }, VirtualKey { 43, "AB08" },
    VirtualKey { 44, "AB10" }, VirtualKey { 45, "AB06" }, VirtualKey { 46, "AB07" }, VirtualKey { 47, "AB09" },
    VirtualKey { 48, "TAB" }, VirtualKey { 49, "SPCE" }, VirtualKey { 50, "TLDE" }, VirtualKey { 51, "BKSP" },
    VirtualKey { 53, "ESC" }, VirtualKey { 54, "RCTL" }, VirtualKey { 55, "LCTL" }, VirtualKey { 56, "LFSH" },
    VirtualKey { 57, "CAPS" }, VirtualKey { 58, "LALT" }, VirtualKey { 59, "LWIN" }, VirtualKey { 60, "RTSH" },
    VirtualKey { 61, "RALT" }, VirtualKey { 62, "RWIN" }, VirtualKey { 64, "FK17" }, VirtualKey { 65, "KPDL" },
    VirtualKey { 67, "KPMU" }, VirtualKey { 69, "KPAD" }, VirtualKey { 71, "NMLK" }, VirtualKey { 72, "VOL+" },
    VirtualKey { 73, "VOL-" }, VirtualKey { 74, "MUTE" }, VirtualKey { 75, "KPDV" }, VirtualKey { 76, "KPEN" },
    VirtualKey { 78, "KPSU" }, VirtualKey { 79, "FK18" }, VirtualKey { 80, "FK19" }, VirtualKey { 81, "KPEQ" },
    VirtualKey { 82, "KP0" }, VirtualKey { 83, "KP1" }, VirtualKey { 84, "KP2" }, VirtualKey { 85, "KP3" },
    VirtualKey { 86, "KP4" }, VirtualKey { 87, "KP5" }, VirtualKey { 88, "KP6" }, VirtualKey { 89, "KP7" },
    VirtualKey { 90, "FK20" }, VirtualKey { 91, "KP8" }, VirtualKey { 92, "KP9" }, VirtualKey { 93, "AE13" },
    VirtualKey { 94, "AB11" }, VirtualKey { 96, "FK05" }, VirtualKey { 97, "FK06" }, VirtualKey { 98, "FK07" },
    VirtualKey { 99, "FK03" }, VirtualKey { 100, "FK08" }, VirtualKey { 101, "FK09" }, VirtualKey { 103, "FK11" },
    VirtualKey { 105, "FK13" }, VirtualKey { 106, "FK16" }, VirtualKey { 107, "FK14" }, VirtualKey { 109, "FK10" },
    VirtualKey { 110, "COMP" }, VirtualKey { 111, "FK12" }, VirtualKey { 113, "FK15" }, VirtualKey { 114, "INS" },
    VirtualKey { 115, "HOME" }, VirtualKey { 116, "PGUP" }, VirtualKey { 117, "DELE" }, VirtualKey { 118, "FK04" },
    VirtualKey { 119, "END" }, VirtualKey { 120, "FK02" }, VirtualKey { 121, "PGDN" }, VirtualKey { 122, "FK01" },
    VirtualKey { 123, "LEFT" }, VirtualKey { 124, "RGHT" }, VirtualKey { 125, "DOWN" }, VirtualKey { 126, "UP" },
};

} // namespace

// The span views the constant table itself, so it stays valid for the whole run and callers need
// not copy the entries.
std::span<const VirtualKey> virtualKeyTable() { return kTable; }

// Key code 53 gives "ESC", while 52 has no entry and gives an empty optional. Negative codes and
// codes above 126 match nothing either.
std::optional<std::string_view> xkbKeyName(std::int64_t keyCode)
{
    // Holding the result as a pointer needs a standard library whose std::array iterators are
    // plain pointers.
    const auto* found = std::find_if(kTable.begin(), kTable.end(), [&](const auto& key) { return key.keyCode == keyCode; });
    if (found == kTable.end())
        return std::nullopt;
    // The view points at a string literal, so it outlives the call.
    return found->xkbName;
}

// "LSGT" gives 10. The whole name has to match, with its case: "esc" or a name with padding after
// it finds nothing.
std::optional<std::int64_t> virtualKeyCode(std::string_view xkbName)
{
    const auto* found = std::find_if(kTable.begin(), kTable.end(), [&](const auto& key) { return key.xkbName == xkbName; });
    if (found == kTable.end())
        return std::nullopt;
    // Code 0 is a real key ("AC01"), so callers must test whether the optional has a value and not
    // whether the code is zero.
    return found->keyCode;
}

} // namespace Platform
