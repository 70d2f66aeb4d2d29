/*
 * Shows the panel's real window on an X server and checks where it, and the preview popover above
 * it, end up as the server reports them. Each test works inside withStore: it fills the history if
 * it needs items, builds a controller through makeRealController, shows the window and waits in
 * mapped before looking at anything. Two kinds of waiting alternate: runMainLoopUntil for answers
 * from the server or work on the main loop, and the fixture's timebase and scheduler for
 * animations and the search delay. Pictures are written when a folder is named in the environment.
 */
#include "../../tests/Panel/PanelTestSupport.h"

#include <TolvanApp/ItemList/FileListItemPreview.h>
#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/ItemList/ItemPreviewPopover.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/MainWindow.h>

#include <TolvanCore/Pinboard.h>

#include <Platform/AppearancePalette.h>
#include <Platform/PanelWindow.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace Tolvan {
namespace {

using Platform::kWindowManagerDeadline;

// xcb hands out replies in malloc'ed memory that the caller must free. The deleter is a plain
// function pointer, so &std::free has to be passed at each construction. A null reply is never
// passed to it.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Our windows paint what they show now, before the screen is grabbed on the
// same connection: the grab holds the paints.
void paintNow(std::initializer_list<QWidget*> windows)
{
    // Queued work may still change what the widgets show, so it runs first. repaint() then paints
    // within the call, where update() would leave the painting to a later turn of the loop.
    Platform::drainMainQueue();
    for (QWidget* window : windows)
        window->repaint();
}

// Where the X server has the window now, in root coordinates, asked on a
// connection of our own as any other client (xwininfo) would.
QRect serverGeometry(const QWidget& window)
{
    // The server keeps no order between this connection and Qt's, so a move or resize just asked
    // for through Qt may not show here yet. Callers that follow a change therefore poll this
    // function.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The position in this reply is relative to the parent, which is the manager's frame once the
    // window has been reparented. Only width and height are taken from it; translating the
    // window's own 0,0 to the root gives the position.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr),
        &std::free);
    // Stays a null rectangle when either request fails. Its bottom is -1 and its width 0, so a
    // caller polling for a real place goes on waiting instead of matching.
    QRect rect;
    if (geometry && origin)
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    xcb_disconnect(connection);
    return rect;
}

// The panel on a real X server with a window manager: no compositor runs
// there, so it appears at once; the screen is the one under the pointer.
class PanelX11Test : public PanelTesting::PanelTest {
protected:
    std::unique_ptr<MainWindowController> makeRealController()
    {
        // The three fields are emptied to drop what the fixture put there. This has to come before
        // the move, which hands the options to the controller.
        auto made = options();
        made.hasCompositor = {};
        made.screen = {};
        made.model.makeModel = {};
        return std::make_unique<MainWindowController>(std::move(made));
    }

    static bool mapped(MainWindowController& controller)
    {
        // Being exposed and having the focus are separate events, in no order to rely on, so both
        // must hold in the same pass. The handle is null until the native window exists. Gives
        // false when the deadline runs out.
        return Platform::runMainLoopUntil([&] {
            QWindow* handle = controller.window().windowHandle();
            return handle && handle->isExposed() && controller.window().isActiveWindow();
        }, kWindowManagerDeadline);
    }
};

TEST_F(PanelX11Test, ShowingMapsTheFullWidthAcrossTheBottomEdgeAndClosingUnmaps)
{
    // A failed ASSERT inside the lambda returns from the lambda, not from the test, so nothing
    // that depends on it may follow the withStore call.
    withStore([&] {
        auto controller = makeRealController();
        controller->showWindow();
        ASSERT_TRUE(mapped(*controller));
        EXPECT_TRUE(controller->isVisible.value());
        const QRect screen = Platform::screenUnderPointer()->geometry();
        // An exposed, active window may still be on its way to its place. QRect counts bottom as
        // top + height - 1: on a screen 1080 high starting at 0, a panel 300 high must sit at 780,
        // since 780 + 300 - 1 = 1079.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] {
            return serverGeometry(controller->window()).bottom() == screen.bottom();
        })) << "bottom edge on the screen's";
        const QRect shown = serverGeometry(controller->window());
        EXPECT_EQ(shown.left(), screen.left());
        EXPECT_EQ(shown.width(), screen.width());
        EXPECT_EQ(shown.height(), MainWindow::kDefaultHeight);
        const QStringList states = Platform::netWmStates(controller->window());
        EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
        EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));

        // The visible flag must drop within the call, while the unmapping is reported through the
        // event loop and is waited for. The handle must survive closing: a destroyed one would
        // fail the wait.
        controller->close();
        EXPECT_FALSE(controller->isVisible.value());
        EXPECT_TRUE(Platform::runMainLoopUntil([&] {
            QWindow* handle = controller->window().windowHandle();
            return handle && !handle->isExposed();
        }));
    });
}

// A copy of three files previews as the list of them, above the panel:
// nothing of it lies over the panel or past the screen.
TEST_F(PanelX11Test, APreviewOfSeveralFilesListsThemAboveThePanel)
{
    // Declared outside the lambda so that the files outlive the controller and the preview that
    // reads them; the folder is deleted when the test returns.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0x2a7ae2));
    ASSERT_TRUE(picture.save(folder.filePath(QStringLiteral("harbour.png"))));
    QFile notes(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Bring the quarterly figures.\n");
    notes.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("report")));
    // This order is both the order of copying and the order the rows are expected in.
    const QStringList names { QStringLiteral("harbour.png"), QStringLiteral("notes.txt"), QStringLiteral("report") };
    const QByteArray screenshots = qgetenv("TOLVAN_SCREENSHOTS_DIR");

    withStore([&] {
        // One pasteboard item for each file, holding its percent-encoded file URL; all three go
        // into a single snippet, so the history gains one item and not three.
        std::vector<TolvanCore::PasteboardItem> copied;
        for (const QString& name : names)
            copied.push_back(typed(QUrl::fromLocalFile(folder.filePath(name)).toEncoded(), "public.file-url"));
        TolvanCore::Snippet* files = TolvanCore::FileSnippet::make(copied, view());
        ASSERT_NE(files, nullptr);
        files->addToList(history());
        ASSERT_TRUE(view().save().hasValue());
        auto controller = makeRealController();
        controller->showWindow();
        ASSERT_TRUE(mapped(*controller));
        ItemCollectionView& list = controller->mainView().collectionView();
        // The cell appears as the main loop runs, and selecting or previewing index 0 needs it
        // there.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return list.visibleCells().contains(0); }));

        list.selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
        list.showQuickLook(0);
        ItemPreviewPopover* popover = list.quickLookPopover();
        ASSERT_NE(popover, nullptr);
        // Moves the fixture's clock on until nothing is left to run, so the popover is not
        // examined halfway through an animation.
        timebase.runUntilIdle();
        auto* preview = dynamic_cast<FileListItemPreview*>(popover->preview());
        ASSERT_NE(preview, nullptr) << "not the list of the files";
        // The details of the rows are filled in on the main loop, after the preview already
        // exists; reading the rows sooner could find them empty.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return preview->isDescribed(); }));
        const std::vector<FileListItemPreview::Row> rows = preview->rows();
        // Fatal, because the loop below indexes the names by row number.
        ASSERT_EQ(rows.size(), names.size());
        for (std::size_t index = 0; index < rows.size(); ++index) {
            EXPECT_EQ(rows[index].name, names[static_cast<qsizetype>(index)]);
            EXPECT_FALSE(rows[index].details.isEmpty()) << "no type for " << rows[index].name.toStdString();
        }
        EXPECT_GE(preview->height(), preview->naturalHeight()) << "every row in sight";

        const QRect screen = Platform::screenUnderPointer()->geometry();
        const QRect panel = serverGeometry(controller->window());
        // Qt knows the popover's new size at once, the server only after handling the request.
        // Until the two agree, the frame read next could be an old one.
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return serverGeometry(*popover).size() == popover->size(); }));
        const QRect frame = serverGeometry(*popover);
        EXPECT_TRUE(screen.contains(frame)) << "past the screen";
        // Strictly less, as bottom is the last row the popover covers: with the panel's top at
        // 780, a bottom of 779 passes and 780 would share a row with it.
        EXPECT_LT(frame.bottom(), panel.top()) << "over the panel";

        // Leaves the lambda with the checks above already made; the pictures are an extra.
        if (screenshots.isEmpty())
            return;
        QDir().mkpath(QString::fromLocal8Bit(screenshots));
        for (const auto appearance : { Platform::AppearanceName::Aqua, Platform::AppearanceName::DarkAqua }) {
            QApplication::setPalette(Platform::paletteFor(Platform::Appearance(appearance)));
            timebase.runUntilIdle();
            paintNow({ &controller->window(), popover });
            const QString file = QString::fromLocal8Bit(screenshots)
                + QStringLiteral("/panel-preview-files-%1.png")
                      .arg(appearance == Platform::AppearanceName::Aqua ? QStringLiteral("light") : QStringLiteral("dark"));
            // Window 0 stands for the whole screen, so the panel and the popover, two separate
            // windows, come out in one picture.
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file));
        }
    });
}

// Pictures of the panel for looking at, written only when asked for:
// TOLVAN_SCREENSHOTS_DIR=<folder>.
TEST_F(PanelX11Test, Screenshots)
{
    const QByteArray folder = qgetenv("TOLVAN_SCREENSHOTS_DIR");
    // GTEST_SKIP returns from the function it stands in, so it has to be here in the test body and
    // not within the lambda.
    if (folder.isEmpty())
        GTEST_SKIP() << "TOLVAN_SCREENSHOTS_DIR is not set";
    QDir().mkpath(QString::fromLocal8Bit(folder));
    withStore([&] {
        for (const char* content : { "Meeting notes: bring the quarterly figures", "https://example.org/handbook",
                 "git commit -m \"Fix the build\"", "Call Anna at 15:00", "#2a7ae2" })
            text(QString::fromUtf8(content))->addToList(history());
        ASSERT_TRUE(view().save().hasValue());
        auto controller = makeRealController();
        auto& tabs = controller->mainViewModel().toolbarViewModel().tabBarViewModel();
        TolvanCore::Pinboard* work = tabs.createPinboard(QStringLiteral("Work"), QColor(0x2a7ae2));
        tabs.createPinboard(QStringLiteral("Recipes"), QColor(0xe2552a));
        text(QStringLiteral("Pinned: the release checklist"))->addToList(*work);
        ASSERT_TRUE(view().save().hasValue());
        // Lets work queued by the new pinboards and the save run before the panel is first shown.
        Platform::drainMainQueue();
        controller->showWindow();
        ASSERT_TRUE(mapped(*controller));

        // Writes one picture for each appearance: "history" gives panel-history-light.png and
        // panel-history-dark.png. The palette is set for the whole application, so it has to be
        // followed by the animations and a repaint before the grab.
        const auto capture = [&](const char* name) {
            for (const auto appearance : { Platform::AppearanceName::Aqua, Platform::AppearanceName::DarkAqua }) {
                QApplication::setPalette(Platform::paletteFor(Platform::Appearance(appearance)));
                // The fixture's clock drives the animations.
                timebase.runUntilIdle();
                paintNow({ &controller->window() });
                const QString file = QString::fromLocal8Bit(folder) + QStringLiteral("/panel-%1-%2.png")
                                         .arg(QString::fromLatin1(name),
                                             appearance == Platform::AppearanceName::Aqua ? QStringLiteral("light")
                                                                                           : QStringLiteral("dark"));
                EXPECT_TRUE(controller->window().screen()->grabWindow(controller->window().winId()).save(file));
            }
        };
        capture("history");
        tabs.select(*work);
        capture("pinboard");
        // Goes back to the history so that the search starts from there and not from the pinboard.
        // Of the five history texts, "the" occurs in the meeting notes and the git command; it is
        // also in the pinned text.
        tabs.select(tabs.pasteboardHistory());
        controller->mainViewModel().toolbarViewModel().searchViewModel().searchQuery = QStringLiteral("the");
        // The delay after typing runs on the fixture's scheduler, so it is stepped over and not
        // waited out. The switch to the results still needs the main loop, hence the wait for a
        // collection of the search kind before the picture.
        scheduler.advance(MainViewModel::kSearchDebounce);
        ASSERT_TRUE(Platform::runMainLoopUntil([&] {
            return controller->mainViewModel().currentCollectionViewModel.value()->context().kind()
                == TolvanCore::ItemCollectionContext::Kind::search;
        }));
        capture("search");
    });
}

} // namespace
} // namespace Tolvan
