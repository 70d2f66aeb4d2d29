#include "X11WindowApplication.h"

#include <QList>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform::X11WindowApplication {

namespace {

// Windows looked at from the clipboard's owner up to the window that names
// its application: toolkits own the clipboard from an unmapped child or a
// hidden window of their own.
constexpr int kMaxOwnerWalk = 8;
// Text properties of other programs' windows are read up to this many
// 32-bit words; ids and class names are far shorter.
constexpr std::uint32_t kMaxTextPropertyWords = 256;

template<typename Reply>
std::unique_ptr<Reply, void (*)(void*)> owned(Reply* reply)
{
    return std::unique_ptr<Reply, void (*)(void*)>(reply, &std::free);
}

QByteArray textProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return {};
    xcb_generic_error_t* error = nullptr;
    const auto reply = owned(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxTextPropertyWords), &error));
    std::free(error);
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
}

QString utf8Text(QByteArray bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

} // namespace

std::optional<NamedApplication> resolve(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window,
    const Atoms& atoms, ApplicationResolver& resolver)
{
    const auto hintsOf = [&](std::uint32_t candidate) {
        WindowApplicationHints hints;
        const QByteArray wmClass = textProperty(connection, candidate, XCB_ATOM_WM_CLASS);
        // Two NUL-terminated Latin-1 strings, instance then class.
        const QList<QByteArray> parts = wmClass.split('\0');
        if (!wmClass.isEmpty() && !parts.isEmpty())
            hints.windowClassInstance = QString::fromLatin1(parts.at(0));
        if (parts.size() > 1)
            hints.windowClassName = QString::fromLatin1(parts.at(1));
        hints.gtkApplicationId = utf8Text(textProperty(connection, candidate, atoms.gtkApplicationId));
        hints.kdeDesktopFile = utf8Text(textProperty(connection, candidate, atoms.kdeDesktopFile));
        return hints;
    };
    const auto identityOf = [&](std::uint32_t candidate) -> std::optional<NamedApplication> {
        const WindowApplicationHints hints = hintsOf(candidate);
        if (hints == WindowApplicationHints {})
            return std::nullopt;
        ApplicationIdentity identity = resolver.resolve(hints);
        if (identity.bundleIdentifier.isEmpty())
            return std::nullopt;
        return NamedApplication { std::move(identity), candidate };
    };

    // The owner itself, else its client leader (the window a toolkit names
    // the whole program by), else the windows it sits in.
    std::uint32_t current = window;
    for (int depth = 0; depth < kMaxOwnerWalk && current != XCB_WINDOW_NONE && current != root; ++depth) {
        if (std::optional<NamedApplication> named = identityOf(current))
            return named;
        xcb_generic_error_t* error = nullptr;
        const auto leader = owned(xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, current, atoms.clientLeader, XCB_ATOM_WINDOW, 0, 1), &error));
        std::free(error);
        if (leader && leader->format == 32 && xcb_get_property_value_length(leader.get()) >= 4) {
            std::uint32_t leaderWindow = 0;
            std::memcpy(&leaderWindow, xcb_get_property_value(leader.get()), sizeof(leaderWindow));
            if (leaderWindow != current && leaderWindow != XCB_WINDOW_NONE) {
                if (std::optional<NamedApplication> named = identityOf(leaderWindow))
                    return named;
            }
        }
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, current), &error));
        std::free(error);
        if (!tree)
            break; // the window is gone
        current = tree->parent;
    }
    return std::nullopt;
}


} // namespace Platform::X11WindowApplication
