#pragma once

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace Platform {

struct XkbContextUnref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapUnref {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct XkbStateUnref {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

using XkbContextPointer = std::unique_ptr<xkb_context, XkbContextUnref>;
using XkbKeymapPointer = std::unique_ptr<xkb_keymap, XkbKeymapUnref>;
using XkbStatePointer = std::unique_ptr<xkb_state, XkbStateUnref>;

// A keymap with the keyboard state (above all the current group) it was
// read with.
struct Keymap {
    XkbKeymapPointer keymap;
    XkbStatePointer state;
};

} // namespace Platform
