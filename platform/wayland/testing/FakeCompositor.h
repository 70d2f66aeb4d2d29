#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// The compositor's side of the protocols our Wayland back ends speak, in the
// test's own process: a libwayland-server display on a socket of its own in
// $XDG_RUNTIME_DIR, with one seat, the wlr data-control manager (version 2),
// the wlr foreign-toplevel manager and, unless told not to, the virtual
// keyboard manager. Clients connect by socketName().
//
// The test plays the other programs: it offers a selection under MIME types
// and answers (or does not answer) each type asked for; it reads what a
// client put on the clipboard, as a pasting program would; it opens,
// activates and closes toplevel windows. What data-control clients set is
// announced to every data-control device, the setter's own included, as
// wlroots does.
//
// Thread: the server runs on a thread of its own; every method may be called
// from the test's thread and waits until the server has done it (the events
// are sent, not necessarily read by the client yet).
class FakeCompositor {
public:
    // How the offering program answers a request for one type: write the
    // bytes into the fd (blocking is fine: it runs on a thread of its own)
    // and close it, or keep it, or close it unwritten. The fd is the
    // handler's to close.
    using Answer = std::function<void(const QString& mimeType, int fd)>;

    explicit FakeCompositor(bool offersVirtualKeyboard = true);
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    const std::string& socketName() const;

    // A new selection from another program, offered under `mimeTypes` in
    // order; each request is answered by `answer` on a thread of its own.
    void offerSelection(const QStringList& mimeTypes, Answer answer);
    // A new selection whose types answer with these bytes, and a type not
    // among them closes its fd unwritten.
    void offerSelection(const std::vector<std::pair<QString, QByteArray>>& formats);
    // The same offer as the primary selection (middle-click paste).
    void offerPrimarySelection(const std::vector<std::pair<QString, QByteArray>>& formats);
    // Another program clears the clipboard.
    void clearSelection();

    // The MIME types of the selection a data-control client set, in the
    // order it offered them; nothing when no client's selection is current.
    std::optional<QStringList> clientSelectionTypes();
    // Asks the client that set the selection for one type, as a paste
    // would, and reads until it closes the fd; nothing when no client's
    // selection is current or the client did not close it within `timeout`.
    std::optional<QByteArray> readClientSelection(const QString& mimeType,
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // How many data-control devices are bound, how many selections clients
    // set, and how many receive requests they sent.
    int deviceCount();
    int clientSelectionCount();
    int receiveCount();

    // Toplevel windows, named by the id these give.
    int openToplevel(const QString& appId, const QString& title = {});
    void activateToplevel(int id);
    void closeToplevel(int id);

    // How often a client asked to activate a toplevel (with a seat), and
    // whether such a request activates it, as a desktop that honours it does
    // (the default).
    int activationRequests(int id);
    void setActivatesOnRequest(bool activates);

    // What virtual keyboards received, in order: "keymap <size>" for each
    // keymap (its text in lastVirtualKeymap()), "key <evdev code> down|up",
    // "mods <depressed mask>"; and the number of virtual keyboards made.
    QStringList virtualKeyboardEvents();
    QByteArray lastVirtualKeymap();
    int virtualKeyboardCount();

    // Ends every client's connection (the compositor quit).
    void disconnectClients();

    struct Server;

private:
    std::unique_ptr<Server> m_server;
};

} // namespace Platform
