/*
 * Drives windows on an X server: two tests send the window manager's close message to a modal and
 * to a shown window and check the response and the hidden window, while a third saves pictures of
 * a sheet, a menu and a bottom sheet in both palettes. What the server and window manager do comes
 * back as events, so the tests turn the main loop until a window is active or exposed, or a
 * response has come, before they go on. A wait that fails under ASSERT_TRUE leaves the enclosing
 * function, as the steps after it need the state it waited for.
 */
#include <TolvanUI/BottomSheet.h>
#include <TolvanUI/MenuBuilder.h>
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/VisualEffectView.h>
#include <TolvanUI/WindowController.h>

#include <Platform/ModalRun.h>
#include <Platform/ModifierBits.h>

#include "ScreenGrab.h"

#include <MainLoop.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace TolvanUI {
namespace {

using Platform::kWindowManagerDeadline;
using Platform::runMainLoopUntil;

// Sends what the window manager sends when the user presses a window's close
// button, from a connection of its own.
void pressCloseButton(QWidget& window)
{
    // Null arguments make xcb take the display from the DISPLAY variable, along with its default
    // screen.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // Atoms are numbers the server gives out per name, so this connection gets the same ones Qt
    // uses. A reply is malloc memory, hence std::free, and a null reply becomes XCB_ATOM_NONE.
    auto atom = [connection](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    };
    // xcb_send_event reads 32 bytes from the event, which is this struct's full size: 1 + 1 + 2 +
    // 4 + 4 bytes of header and 20 of data. The braces zero the data words not set below.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = atom("WM_PROTOCOLS");
    // Format 32 makes the data five 32-bit words; a WM_PROTOCOLS message carries the protocol's
    // atom in the first and a timestamp in the second.
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers to the client that created the window, whoever
    // sends, so Qt receives it although it comes from another connection.
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // Waiting for any reply flushes the send and proves the server has processed it, since
    // requests on one connection are handled in order. Disconnecting straight away could drop the
    // event still in the buffer.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

TEST(WindowControllerX11Test, TheCloseButtonOfAModalWindowEndsItsRunWithCancel)
{
    WindowController controller;
    controller.setContentViewController(new QLabel(QStringLiteral("Modal content")));
    // runModal blocks, so the press is queued beforehand and runs inside the modal loop. A failed
    // ASSERT_TRUE here leaves only this lambda; the timer below then ends the run.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(runMainLoopUntil([&] { return controller.window()->isActiveWindow(); }, kWindowManagerDeadline));
        pressCloseButton(*controller.window());
    });
    // Ends a run nothing else ended, rather than hanging the test.
    QTimer::singleShot(2 * kWindowManagerDeadline, [] { Platform::stopModal(Platform::ModalResponse::kStop); });
    EXPECT_EQ(controller.runModal(), Platform::ModalResponse::kCancel);
    EXPECT_FALSE(controller.isWindowVisible());
}

TEST(WindowControllerX11Test, TheCloseButtonOfAShownWindowCallsItsCompletionOnce)
{
    WindowController controller;
    controller.setContentViewController(new QLabel(QStringLiteral("Shown content")));
    std::vector<int> responses;
    controller.showWindow([&](int response) { responses.push_back(response); });
    ASSERT_TRUE(runMainLoopUntil([&] { return controller.window()->windowHandle()->isExposed(); }, kWindowManagerDeadline));
    pressCloseButton(*controller.window());
    // The message travels through the server, so the completion can only run once the loop has
    // turned again.
    ASSERT_TRUE(runMainLoopUntil([&] { return !responses.empty(); }));
    // Comparing the whole vector checks value and count together: { 0, 0 } from a repeated call
    // would fail.
    EXPECT_EQ(responses, (std::vector<int> { 0 }));
    EXPECT_FALSE(controller.isWindowVisible());
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, QColor(0x2f, 0x2f, 0x33));
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x3b, 0x82, 0xf6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group writes the active, inactive and disabled colours alike, so these
    // two greys must come after the calls above or 0xee would overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return palette;
}

// Writes a sheet over its window and a built menu, in light and dark, to
// $TOLVAN_SCREENSHOT_DIR (or a temporary folder) for a person to look at; checks
// here only that the sheet sits centred on its parent as the window manager
// placed it.
TEST(ScreenshotX11Test, SheetOverAWindowAndABuiltMenu)
{
    // Deletes its folder when the test returns, so pictures are kept only if the variable names
    // another place.
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR")
        ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
        : temporary.path();
    QDir().mkpath(folder);
    // Set before the loop because the light pass reads standardPalette() from the current style,
    // which must already be Fusion.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const bool dark : { false, true }) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");

        // Declared ahead of the sheet, menu and bottom sheet, so that it is destroyed after them
        // at the end of each pass.
        QWidget parent;
        parent.setWindowTitle(QStringLiteral("Tolvan"));
        parent.setGeometry(200, 150, 720, 460);
        auto* parentLayout = new QVBoxLayout(&parent);
        parentLayout->addWidget(new QLabel(QStringLiteral("A window with a sheet over it")));
        parentLayout->addStretch();
        parent.show();
        ASSERT_TRUE(runMainLoopUntil([&] { return parent.isActiveWindow(); }, kWindowManagerDeadline));

        WindowController sheet;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(new QLabel(QStringLiteral("Sheet content, window-modal on its parent")));
        auto* button = new QPushButton(QStringLiteral("Done"));
        // The sheet is also the connection's context object, so its destruction breaks the
        // connection and the captured reference is not used afterwards.
        QObject::connect(button, &QPushButton::clicked, &sheet, [&sheet] { sheet.close(Platform::ModalResponse::kOK); });
        layout->addWidget(button, 0, Qt::AlignRight);
        sheet.setContentViewController(content);
        std::vector<int> responses;
        ASSERT_TRUE(sheet.beginSheet(parent, [&](int response) { responses.push_back(response); }));
        ASSERT_TRUE(runMainLoopUntil([&] { return sheet.window()->isActiveWindow(); }, kWindowManagerDeadline));
        // Placed by the window manager, whose frame and move come in after
        // the window is active.
        const auto offset = [&] { return sheet.window()->frameGeometry().center() - parent.frameGeometry().center(); };
        // manhattanLength is |x| + |y|, and centres are whole pixels, so each axis may be off by
        // one: (1, -1) gives 2 and passes, (2, 1) gives 3 and keeps waiting. EXPECT lets the
        // picture be saved even when the sheet is misplaced.
        EXPECT_TRUE(runMainLoopUntil([&] { return offset().manhattanLength() <= 2; }, kWindowManagerDeadline))
            << offset().x() << "," << offset().y();
        // The suffix keeps the passes apart as sheet-light.png and sheet-dark.png; a save that
        // fails also fails the test.
        EXPECT_TRUE(grabScreenAfterPainting({ &parent, sheet.window() })
                .save(folder + QStringLiteral("/sheet-") + suffix + QStringLiteral(".png")));
        // click() calls the connected lambda before it returns, and no loop turns before the
        // comparison, so the completion has to run within sheet.close.
        button->click();
        EXPECT_EQ(responses, (std::vector<int> { Platform::ModalResponse::kStop }));

        using namespace Platform::ModifierBit;
        // The handlers are empty because nothing is chosen; the items are there to show shortcuts,
        // both check states, separators and a submenu.
        std::unique_ptr<QMenu> menu(MenuBuilder::builder()
                                        .addingItem(QStringLiteral("Settings…"), [] { }, { .keyEquivalent = QStringLiteral(","), .modifierMask = kCommand })
                                        .addingItem(QStringLiteral("Pinned"), [] { }, { .state = MenuItemState::On })
                                        .addingItem(QStringLiteral("Some selected"), [] { }, { .state = MenuItemState::Mixed })
                                        .addingSeparator()
                                        .addingItem(QStringLiteral("Open Tolvan"), [] { }, { .keyEquivalent = QStringLiteral("v"), .modifierMask = kControl | kShift })
                                        .addingSubmenu(QStringLiteral("Help"), [](MenuBuilder help) { help.addingItem(QStringLiteral("Guide"), [] { }); })
                                        .addingSeparator()
                                        .addingItem(QStringLiteral("Quit Tolvan"), [] { }, { .keyEquivalent = QStringLiteral("q"), .modifierMask = kCommand })
                                        .menu());
        // popup returns at once where exec would block the test; it takes screen coordinates,
        // hence mapToGlobal.
        menu->popup(parent.mapToGlobal(QPoint(40, 60)));
        // The window handle may be null until the native window exists, so it is tested first.
        // Exposure is awaited instead of activation, which a popup does not get from the window
        // manager.
        ASSERT_TRUE(runMainLoopUntil([&] { return menu->windowHandle() && menu->windowHandle()->isExposed(); },
            kWindowManagerDeadline));
        EXPECT_TRUE(grabScreenAfterPainting({ &parent, menu.get() })
                .save(folder + QStringLiteral("/menu-") + suffix + QStringLiteral(".png")));
        // An open popup grabs mouse and keyboard, so it is hidden before the bottom sheet has to
        // become active.
        menu->hide();

        // A bottom sheet built from the screen pieces.
        BottomSheet bottomSheet(parent, [] {
            auto* material = new VisualEffectView(VisualEffectMaterial::UnderWindowBackground,
                VisualEffectBlendingMode::BehindWindow, VisualEffectState::Active, false);
            auto* column = new QVBoxLayout(material);
            column->setContentsMargins(0, 12, 0, 0);
            auto* top = new QHBoxLayout;
            // The stretch takes the spare width and pushes the close button right; the 12 pixels
            // after it stand in for the column's zero side margin.
            top->addStretch();
            top->addWidget(new RoundedCloseButton([] { }));
            top->addSpacing(12);
            column->addLayout(top);
            auto* title = new QLabel(QStringLiteral("Welcome to Tolvan. Everything you copy is kept here, ready to paste again."));
            title->setWordWrap(true);
            // A wrapping text takes the room it is offered, up to the maximum.
            title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            title->setAlignment(Qt::AlignCenter);
            column->addWidget(withContentType(title, ContentType::Main));
            column->addWidget(new Separator(1));
            auto* go = new QPushButton(QStringLiteral("Continue"));
            go->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            column->addWidget(withContentType(go, ContentType::BottomButton));
            // The wrapped title's height depends on its width, so fixing the width also settles
            // how tall the content becomes.
            material->setFixedWidth(BottomSheet::kWidth);
            return material;
        }, [] { });
        bottomSheet.setPresented(true);
        ASSERT_TRUE(runMainLoopUntil([&] { return bottomSheet.sheet()->isActiveWindow(); }, kWindowManagerDeadline));
        EXPECT_TRUE(grabScreenAfterPainting({ &parent, bottomSheet.sheet() })
                .save(folder + QStringLiteral("/bottom-sheet-") + suffix + QStringLiteral(".png")));
        // Ends the presentation while the parent still exists, before the next pass builds a new
        // one.
        bottomSheet.setPresented(false);
    }
}

} // namespace
} // namespace TolvanUI
