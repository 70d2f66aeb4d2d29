// The item list in a window of its own on a real X server: drags out to
// another program's window (tolvan-drop-target) and inside a pinboard, driven
// by xdotool; and pictures of the list, a preview and the context menu in the
// light and the dark appearance, written to $TOLVAN_SCREENSHOT_DIR (or a
// temporary folder) for a person to look at.

#include "../../tests/ItemActionTestSupport.h"

#include <TolvanApp/Cards/PreviewImageCache.h>
#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/ItemList/ItemPreviewPopover.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/Pinboard.h>

#include <Platform/AppearancePalette.h>
#include <Platform/ApplicationResolver.h>
#include <Platform/ImageCodec.h>
#include <Platform/WindowActivationImpl.h>

#include <Cards/CardFixtures.h>
#include <FakeLinkMetadataProvider.h>
#include <MainLoop.h>
#include <ManualAnimationTimebase.h>
#include <ManualQueue.h>
#include <PointerDrag.h>

#include <gmock/gmock.h>

#include <QApplication>

#include <algorithm>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

namespace Tolvan {
namespace {

using testing::ElementsAre;

// Generous, for the window manager's steps and the other program's, which a
// busy machine makes late.
constexpr int kDeadline = static_cast<int>(std::chrono::milliseconds(Platform::kWindowManagerDeadline).count());

// Runs the event loop until the condition holds or the time is up, and returns the condition's
// last answer. The condition is asked again after the loop, so one that comes true in the final
// pass still counts. It is called many times over and has to bear that.
template<typename Condition>
bool spinUntil(Condition done, int milliseconds = kDeadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        // With nothing pending this returns at once instead of sleeping, so the loop polls. The
        // platform's main queue is drained in the same pass, so a condition may wait for work from
        // either.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        Platform::drainMainQueue();
    }
    return done();
}

// The caller keeps the temporary folder alive while it writes: without the environment variable
// the pictures lie inside it and go when it is destroyed.
QString screenshotFolder(const QTemporaryDir& temporary)
{
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR")
        ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
        : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// Another program's window (the kit's drop target) that takes one drop,
// reports its formats and quits.
class DropTarget {
public:
    // Starts the program and returns without waiting, so waitUntilReady() has to come before a
    // drag aims at the window. The frame goes over as four arguments: x, y, width, height.
    explicit DropTarget(QRect frame)
    {
        m_process.setProgram(TOLVAN_DROP_TARGET);
        m_process.setArguments({ QString::number(frame.x()), QString::number(frame.y()), QString::number(frame.width()),
            QString::number(frame.height()) });
        // Standard output stays with read(), which parses it; what the program writes to standard
        // error appears among the test's own messages.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    // Also runs when an assertion leaves the test early, so the program's window does not stay on
    // the screen for the next test. The wait lets the process end before its QProcess goes.
    ~DropTarget()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    // The comma runs read() first and then yields the flag, so each poll takes in new output
    // before it looks.
    bool waitUntilReady() { return spinUntil([this] { return read(), m_ready; }); }
    // The program quits after its one drop, so its end is the signal. The read after the wait
    // picks up lines that came in just before the exit; its "true" only keeps the chain of
    // conditions going. Ending without having reported a format counts as failure.
    bool waitForDrop()
    {
        return spinUntil([this] { return read(), m_process.state() == QProcess::NotRunning; }) && (read(), true)
            && !m_formats.empty();
    }
    const std::map<QString, QByteArray>& formats() const { return m_formats; }

private:
    // Takes whole lines only; a line still missing its end stays in the process's buffer for the
    // next call. A line is either "ready" or a format, a tab and the data in Base64: "text/plain",
    // a tab and "ZHJhZ2dlZA==" stores "dragged" under text/plain.
    void read()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line == "ready") {
                m_ready = true;
                continue;
            }
            const qsizetype tab = line.indexOf('\t');
            // No tab gives -1 and a tab at the very start gives 0; neither line names a format, so
            // both are passed over.
            if (tab > 0)
                m_formats[QString::fromUtf8(line.left(tab))] = QByteArray::fromBase64(line.mid(tab + 1));
        }
    }

    QProcess m_process;
    bool m_ready { false };
    std::map<QString, QByteArray> m_formats;
};

// A test does its work inside withList(), which opens the store, and calls show() there to put a
// list on the screen. The helpers below use the host, list and model that show() leaves behind, so
// they have no meaning before it.
class ItemListX11Test : public ItemActionTesting::ItemActionTest {
protected:
    template<typename Body>
    void withList(Body&& body)
    {
        // A failed ASSERT in the body returns from the body alone, so the clean-up after it still
        // runs. The window and the repositories are let go there while the store is still open.
        withStore([&] {
            // The real window manager's hand-over, so the window hides as the
            // panel will.
            auto realActivation = std::make_shared<ApplicationActivation>(
                std::make_shared<Platform::WindowActivationImpl>(std::make_shared<Platform::ApplicationResolver>()),
                accessibility);
            TolvanDI::DI::mock(Tolvan::applicationActivation, [realActivation] { return realActivation; });
            m_repository = TolvanDI::DI::resolve(TolvanCore::itemRepository);
            m_lists = TolvanDI::DI::resolve(TolvanCore::listRepository);
            body();
            host.reset();
            m_repository.reset();
            m_lists.reset();
        });
    }

    // Each call makes a new model and window; the earlier window is destroyed with its list, so
    // references from an earlier call are dead afterwards.
    ItemCollectionView& show(TolvanCore::ItemCollectionContext context, QSize size = { 900, 300 })
    {
        model = std::make_shared<ItemCollectionViewModel>(std::move(context), defaults);
        host = std::make_unique<QWidget>();
        host->setWindowTitle("Tolvan item list");
        host->setAutoFillBackground(true);
        host->setGeometry(QRect(QPoint(40, 40), size));
        ItemPreviewServices services;
        services.fileQueue = fileQueue;
        services.linkMetadataProvider = links;
        // Asked through the fixture each time, not copied, so a test can change the answer after
        // the list has been made.
        services.hasCompositor = [this] { return fakesCompositor; };
        services.sharingServices = [](const TolvanCore::Snippet&) { return std::vector<std::shared_ptr<SharingService>> {}; };
        // The host is the parent and deletes the list with itself; the plain pointer is good only
        // as long as the host lives.
        list = new ItemCollectionView(model, host.get(), services);
        list->setGeometry(QRect(QPoint(0, 0), size));
        host->show();
        host->activateWindow();
        // Framed and placed by then, so that the cards' places on the screen
        // are known.
        EXPECT_TRUE(spinUntil([&] { return host->isActiveWindow(); }));
        return *list;
    }

    // In screen coordinates, as the pointer drag and the menu's popup need them. The index goes
    // into the visible cells, so the window must be up and the card among them.
    QPoint cardCenter(int index) const
    {
        TolvanUI::CollectionViewCell* card = list->visibleCells().at(index);
        return card->mapToGlobal(card->rect().center());
    }

    TolvanCore::ItemRepository& repository() { return *m_repository; }

    // The cards' pictures and the previews' files load on queues the test
    // drains, so that all of them are in place before a picture is taken.
    void useDrainedQueues()
    {
        // Put in place before show(), so that the cards made there find this cache.
        TolvanDI::DI::mock(previewImageCache, [this] { return imageCache; });
    }
    void loadEverything()
    {
        // The order follows the work: the cache is built on the decode queue and its main queue,
        // so the main queue is drained after the decoding that feeds it.
        fileQueue->drain();
        decodeQueue->drain();
        imageMainQueue.drain();
        Platform::drainMainQueue();
    }

    // A closed preview deletes itself.
    void closePreview()
    {
        // A preview must be open, as the pointer is used unchecked. Waiting until it is gone lets
        // the next one start from a list without a preview.
        list->quickLookPopover()->close();
        EXPECT_TRUE(spinUntil([&] { return list->quickLookPopover() == nullptr; })) << "the preview stayed";
    }

    // Every window this process shows is on the screen, everything asked for
    // is loaded and painted.
    void waitUntilOnScreen()
    {
        // Hidden windows are passed over, since they are never exposed. Loading comes after the
        // wait, so that work queued while the windows came up is run too.
        EXPECT_TRUE(spinUntil([] {
            const QWindowList shown = QGuiApplication::topLevelWindows();
            return std::all_of(shown.begin(), shown.end(),
                [](const QWindow* window) { return !window->isVisible() || window->isExposed(); });
        })) << "a window is not on the screen";
        loadEverything();
    }

    std::shared_ptr<ItemCollectionViewModel> model;
    std::unique_ptr<QWidget> host;
    ItemCollectionView* list = nullptr;
    // Xvfb runs no compositor; a popover made while this is set behaves as
    // with one (translucent, opening animated).
    bool fakesCompositor = false;
    // Set only while withList() runs its body; repository() must not be called outside it.
    std::shared_ptr<TolvanCore::ItemRepository> m_repository;
    std::shared_ptr<TolvanCore::ListRepository> m_lists;
    std::shared_ptr<Platform::ManualQueue> fileQueue = std::make_shared<Platform::ManualQueue>("files");
    std::shared_ptr<Platform::ManualQueue> decodeQueue = std::make_shared<Platform::ManualQueue>("decode");
    Platform::ManualQueue imageMainQueue { "main" };
    // Has to stay below the two queues it is built from: members are made in this order and
    // destroyed in reverse, so the cache's own hold ends before the queue goes.
    std::shared_ptr<PreviewImageCache> imageCache = std::make_shared<PreviewImageCache>(decodeQueue, imageMainQueue);
    // Nothing goes to the network: a link's preview shows what is stored.
    std::shared_ptr<Platform::FakeLinkMetadataProvider> links = std::make_shared<Platform::FakeLinkMetadataProvider>();
};

// The size of 40 by 30 is what the drag test looks for again in the dropped picture.
QByteArray pngBytes()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return *Platform::encodePng(image);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The card is the position in the list, counted from 0, and also picks the check on the dropped
// data.
struct DragCase {
    const char* name;
    int card;
    const char* format;
};

// The positions match the order in which the test below stores its items. A further row needs its
// own item there and a case in the switch, or only the presence of its format is checked.
const DragCase kDragCases[] = {
    { "text_card_gives_plain_text", 0, "text/plain" },
    { "image_card_gives_png", 1, "image/png" },
    { "file_card_gives_a_uri_list", 2, "text/uri-list" },
};

class ItemListDragX11Test
    : public ItemListX11Test
    , public testing::WithParamInterface<DragCase> { };

TEST_P(ItemListDragX11Test, ADragOutLandsInAnotherProgramAndTheWindowStepsAside)
{
    // Declared outside withList(), so the file outlives the whole drag.
    QTemporaryDir files;
    const QString filePath = files.filePath("report.txt");
    QFile file(filePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("report");
    file.close();
    withList([&] {
        // Newest first: the text, the image, the file.
        repository().createItem({ typed(QUrl::fromLocalFile(filePath).toEncoded(), "public.file-url") }, history());
        TolvanCore::Snippet* image = TolvanCore::ImageSnippet::make({ typed(pngBytes(), "public.png") }, view());
        ASSERT_NE(image, nullptr);
        repository().addItemsToHistory({ image }, history());
        ASSERT_TRUE(view().save());
        repository().createTextItem("dragged text", history());
        show(TolvanCore::ItemCollectionContext::history(history()));
        ASSERT_EQ(list->cellCount(), 3);

        // The list's window is asked for at y 40 with a height of 300 and so ends near 340; this
        // one starts at 430 and leaves room for a title bar between them. The drop point (500,
        // 560) lies inside its 300 to 700 by 430 to 730.
        DropTarget target(QRect(300, 430, 400, 300));
        ASSERT_TRUE(target.waitUntilReady());
        // The window handle exists only once the window has been shown, so this has to follow
        // show().
        Platform::PointerDrag drag(*host->windowHandle(), *list, cardCenter(GetParam().card), QPoint(500, 560),
            Platform::PointerDrag::Target::anotherProcess);
        ASSERT_TRUE(drag.run()) << drag.failure().toStdString();
        ASSERT_TRUE(target.waitForDrop()) << "the drop did not land";
        EXPECT_TRUE(target.formats().contains(GetParam().format));
        EXPECT_TRUE(spinUntil([&] { return !host->isVisible(); })) << "the window stepped aside";

        switch (GetParam().card) {
        case 0:
            EXPECT_EQ(target.formats().at("text/plain"), "dragged text");
            break;
        case 1: {
            // Decoded and compared by size, since the same picture may be encoded to different
            // bytes.
            Platform::Result<QImage> dropped = Platform::decodeImage(target.formats().at("image/png"));
            ASSERT_TRUE(dropped);
            EXPECT_EQ(dropped->size(), QSize(40, 30));
            break;
        }
        case 2:
            // Lines of a URI list end in a line break, which trimmed() takes off before the
            // comparison.
            EXPECT_EQ(target.formats().at("text/uri-list").trimmed(), QUrl::fromLocalFile(filePath).toEncoded());
            break;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, ItemListDragX11Test, testing::ValuesIn(kDragCases),
    [](const testing::TestParamInfo<DragCase>& row) { return std::string(row.param.name); });

TEST_F(ItemListX11Test, DraggingACardInsideAPinboardChangesTheStoredOrder)
{
    withList([&] {
        TolvanCore::Pinboard* pinboard = m_lists->createPinboard("Board", QColor(Qt::darkGreen));
        ASSERT_NE(pinboard, nullptr);
        TolvanCore::Snippet* a = repository().createTextItem("a", *pinboard);
        TolvanCore::Snippet* b = repository().createTextItem("b", *pinboard);
        TolvanCore::Snippet* c = repository().createTextItem("c", *pinboard);
        show(TolvanCore::ItemCollectionContext::pinboard(*pinboard));
        const auto items = model->items();
        ASSERT_EQ(items->numberOfElements(), 3);
        // The starting order is read from the list, not assumed to be a, b, c, so the test does
        // not depend on which end new items join.
        const std::vector<TolvanCore::Snippet*> before { items->elementAtIndex(0), items->elementAtIndex(1),
            items->elementAtIndex(2) };
        ASSERT_THAT(before, testing::UnorderedElementsAre(a, b, c));

        // From the first card to just past the right edge of the last one.
        TolvanUI::CollectionViewCell* last = list->visibleCells().at(2);
        const QPoint end = last->mapToGlobal(QPoint(last->width() + 6, last->height() / 2));
        Platform::PointerDrag drag(*host->windowHandle(), *list, cardCenter(0), end,
            Platform::PointerDrag::Target::thisProcess);
        ASSERT_TRUE(drag.run()) << drag.failure().toStdString();
        // The stored order may change only after the drag has returned, so it is waited for. With
        // x, y, z before, dragging the first card past the last has to give y, z, x.
        ASSERT_TRUE(spinUntil([&] { return items->elementAtIndex(2) == before[0]; }))
            << "the order did not change";
        EXPECT_THAT((std::vector { items->elementAtIndex(0), items->elementAtIndex(1), items->elementAtIndex(2) }),
            ElementsAre(before[1], before[2], before[0]));
        EXPECT_TRUE(host->isVisible()) << "a drag that stays inside keeps the window";
    });
}

// Each appearance gets a fresh window and ten pictures: the list, four of the first card's
// preview, four of chosen kinds and the menu. Steps that need a window or a popover assert it
// first, as the later ones use it unchecked.
TEST_F(ItemListX11Test, TheListAPreviewAndTheMenuArePicturedLightAndDark)
{
    QTemporaryDir temporary;
    const QString folder = screenshotFolder(temporary);
    withList([&] {
        useDrainedQueues();
        const std::vector<CardTesting::FixtureItem> fixtures
            = CardTesting::makeFixtureItems(view(), history(), Platform::toTimestamp(clock.now()));
        ASSERT_FALSE(fixtures.empty());
        ASSERT_TRUE(view().save());
        for (const bool dark : { false, true }) {
            const Platform::Appearance appearance(dark ? Platform::AppearanceName::DarkAqua : Platform::AppearanceName::Aqua);
            // Set before show(), so the new window is made and painted in this appearance.
            QApplication::setPalette(Platform::paletteFor(appearance));
            const QString suffix = dark ? "dark" : "light";
            show(TolvanCore::ItemCollectionContext::history(history()), QSize(1180, 300));
            waitUntilOnScreen();
            ASSERT_GT(list->cellCount(), 3);
            EXPECT_TRUE(host->grab().save(QDir(folder).filePath("itemlist-" + suffix + ".png")));

            // The preview of the first card, with the list under it: halfway
            // through its opening on a clock the test moves, as with a
            // compositor (the screen's picture shows black where a compositor
            // would show through), then at rest without one.
            list->selectCell(0, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
            QScreen* screen = QGuiApplication::primaryScreen();
            {
                // Lives only for this block: time stands still unless the test advances it, so the
                // opening stays halfway however long the waiting takes.
                Platform::ManualAnimationTimebase timebase;
                fakesCompositor = true;
                list->showQuickLook(0);
                // Back off as soon as the popover is made, so that the later previews are made
                // without a compositor.
                fakesCompositor = false;
                ASSERT_NE(list->quickLookPopover(), nullptr);
                timebase.advance(ItemPreviewPopover::kOpeningDuration / 2);
                waitUntilOnScreen();
                ASSERT_TRUE(list->quickLookPopover()->openingProgress());
                // Window 0 is the whole screen, with the popover as it lies over the list; the
                // grab after it paints the popover alone.
                EXPECT_TRUE(screen->grabWindow(0).save(QDir(folder).filePath("itemlist-preview-opening-" + suffix + ".png")));
                EXPECT_TRUE(list->quickLookPopover()->grab().save(
                    QDir(folder).filePath("itemlist-preview-opening-popover-" + suffix + ".png")));
                // The opening is run to its end before the popover is closed and the clock goes.
                timebase.runUntilIdle();
                closePreview();
            }
            list->showQuickLook(0);
            ASSERT_NE(list->quickLookPopover(), nullptr);
            waitUntilOnScreen();
            // Made without the pretended compositor, the preview has no opening under way, and its
            // shape comes from a mask instead of translucency.
            EXPECT_FALSE(list->quickLookPopover()->openingProgress());
            EXPECT_FALSE(list->quickLookPopover()->mask().isEmpty()) << "its corners cut";
            EXPECT_TRUE(screen->grabWindow(0).save(QDir(folder).filePath("itemlist-preview-" + suffix + ".png")));
            EXPECT_TRUE(list->quickLookPopover()->grab().save(
                QDir(folder).filePath("itemlist-preview-popover-" + suffix + ".png")));
            closePreview();

            // A picture's, a colour's and a link's preview.
            for (const char* name : { "image-opaque", "color-mid", "link-image", "file-one" }) {
                const auto fixture = std::find_if(fixtures.begin(), fixtures.end(),
                    [&](const CardTesting::FixtureItem& candidate) { return candidate.name == QLatin1String(name); });
                ASSERT_NE(fixture, fixtures.end()) << name;
                const auto items = model->items();
                // The list has an order of its own, so the item is looked up by its pointer; -1
                // remains when it is not in the list and fails the assertion below.
                int index = -1;
                for (int i = 0; i < items->numberOfElements(); ++i) {
                    if (items->elementAtIndex(i) == fixture->item)
                        index = i;
                }
                ASSERT_GE(index, 0) << name;
                list->selectCell(index, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
                list->showQuickLook(index);
                ASSERT_NE(list->quickLookPopover(), nullptr) << name;
                waitUntilOnScreen();
                EXPECT_TRUE(screen->grabWindow(0).save(
                    QDir(folder).filePath(QStringLiteral("itemlist-preview-%1-%2.png").arg(name, suffix))));
                closePreview();
            }

            list->selectCell(1, TolvanUI::CollectionViewSelectionMode::single, TolvanUI::Animated::no);
            // Without the right to post keys, as a new user first sees it.
            keys->setCanPostEvents(false);
            // Built while the right is missing and given back straight after, so only the making
            // of this menu sees it gone.
            std::unique_ptr<QMenu> menu(list->makeMenu(1));
            keys->setCanPostEvents(true);
            // Returns at once, where exec() would hold the test until the menu closed.
            menu->popup(cardCenter(1));
            waitUntilOnScreen();
            EXPECT_TRUE(menu->grab().save(QDir(folder).filePath("itemlist-menu-" + suffix + ".png")));
            menu->close();
            // Takes this appearance's window off the screen before the next pass, whose pictures
            // of the whole screen would otherwise risk showing it.
            host.reset();
        }
    });
}

} // namespace
} // namespace Tolvan
