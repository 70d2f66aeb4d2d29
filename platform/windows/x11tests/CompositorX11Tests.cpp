#include <Platform/Compositor.h>

#include <MainLoop.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Stands in for a compositing manager: another client that owns the
// _NET_WM_CM_S0 selection while it lives, as a compositor announces itself.
class FakeCompositor {
public:
    FakeCompositor()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char* name = "_NET_WM_CM_S0";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
        xcb_set_selection_owner(m_connection, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~FakeCompositor() { xcb_disconnect(m_connection); }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window { XCB_WINDOW_NONE };
};

TEST(CompositorX11Test, FollowsTheOwnerOfTheCompositorSelection)
{
    EXPECT_FALSE(Platform::hasCompositor()) << "Xvfb with openbox runs no compositor";
    {
        FakeCompositor compositor;
        EXPECT_TRUE(Platform::hasCompositor());
    }
    // The selection goes when its owner's connection closes: the server
    // notices the closed connection on its own time, so ask until it has.
    EXPECT_TRUE(Platform::runMainLoopUntil([] { return !Platform::hasCompositor(); }))
        << "the compositor selection outlived its owner";
}

} // namespace
