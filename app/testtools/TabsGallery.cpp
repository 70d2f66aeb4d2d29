// Shows the tab strip (also after a new pinboard was named from the
// keyboard), a tab's menu with its colours, the application menu and the
// tray images over a store of its own, and writes each in the light
// and the dark appearance as PNG files, for looking at them under a real X
// server: tests/e2e/with-xvfb.sh build/app/tolvan-tabs-gallery <folder>

#include <TolvanApp/Tabs/TabBar.h>
#include <TolvanApp/Tabs/TabBarCell.h>
#include <TolvanApp/Tabs/TabBarCellMenu.h>
#include <TolvanApp/Tabs/TabBarViewModel.h>
#include <TolvanApp/Tray/AppMenuProvider.h>
#include <TolvanApp/Tray/StatusImages.h>

#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanLogging/LoggingConfiguration.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TolvanModel.h>
#include <TolvanRouting/Router.h>
#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/Palette.h>

#include <Platform/AppearancePalette.h>
#include <Platform/Color.h>
#include <Platform/PersistentContainer.h>
#include <Platform/SystemAppearanceMonitor.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

namespace {

// Pictures the tab strip in its plain, collapsed and name-editing states, a tab's menu and the
// application menu, and paints the tray images onto sheets. The mocks are registered before the
// view models and the menu provider are built. One view model feeds the three strips of the first
// window, so its pinboards and selection are common to them; a second one drives a separate
// window, where a new pinboard is named by key events. Widgets are saved through captureWidget,
// while the tray sheets are painted straight into an image and need no window.
void settle(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    // Keeps delivering events until the time is up, since a single processEvents call returns once
    // the queue is empty and would miss timers that fire later.
    while (waited.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool captureWidget(QWidget& widget, const QString& path)
{
    settle(600);
    QPixmap shot = widget.screen() ? widget.screen()->grabWindow(widget.winId()) : QPixmap();
    // The grab is measured in device pixels: a 720 by 200 window at ratio 2 must give 1440 by 400.
    // If the size differs, or nothing came back, the widget paints itself instead.
    if (shot.isNull() || shot.size() != widget.size() * shot.devicePixelRatio())
        shot = widget.grab();
    return shot.save(path);
}

// The tray images in a row on a panel-like background, both forms.
bool writeTrayImages(const QString& path, bool dark)
{
    Tolvan::DrawnStatusImages images;
    // The two fixed names come first, then the frames counted from 1, so frame 1 is at index 2.
    QStringList names { "0", "disabled" };
    for (int frame = 1; frame <= Tolvan::DrawnStatusImages::kFrameCount; ++frame)
        names << QString::number(frame);
    // Each image has a slot 34 wide, with 10 added for the left margin, and the whole is doubled
    // for sharpness. Eight names would give 282 by 44, stored as 564 by 88 pixels.
    QImage sheet(QSize(names.size() * 34 + 10, 44) * 2, QImage::Format_ARGB32);
    // Set before the painter starts, so that it draws in undoubled coordinates and the offsets
    // below need no factor of two.
    sheet.setDevicePixelRatio(2);
    sheet.fill(dark ? QColor(0x2b, 0x2b, 0x2e) : QColor(0xec, 0xec, 0xec));
    QPainter painter(&sheet);
    for (int index = 0; index < names.size(); ++index) {
        // A name without an image leaves its slot empty, and the others keep their places: index 2
        // is drawn at x = 78 either way.
        if (auto image = images.image(names[index], dark))
            painter.drawImage(QPointF(10 + index * 34, 11), *image);
    }
    // Finishes the painting before the image is read for saving.
    painter.end();
    return sheet.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-tabs-gallery <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir storeFolder;
    TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::warning);
    TolvanCore::coreConfiguration().set({ .storeURL = std::filesystem::path(storeFolder.path().toStdString()) / "Tolvan.db",
        .cloudKitContainerIdentifier = {},
        .defaults = std::make_shared<Platform::UserDefaultsImpl>() });
    TolvanAnalytics::analyticsConfiguration().set(
        { .isEnabled = false, .defaults = std::make_shared<Platform::UserDefaultsImpl>() });
    Platform::SystemAppearanceMonitor monitor;
    const QPalette light = Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::Aqua));
    const QPalette dark = Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::DarkAqua));

    bool written = true;
    TolvanDI::DI::withMocks([&] {
        using TolvanDI::DI;
        auto undo = std::make_shared<Platform::UndoManager>();
        auto search = std::make_shared<TolvanCore::SearchService>();
        auto stack = std::make_shared<TolvanCore::PersistentStack>(TolvanCore::makeTolvanModel(),
            std::filesystem::path(storeFolder.path().toStdString()) / "Tolvan.db");
        DI::mock(TolvanCore::undoManager, [undo] { return undo; });
        DI::mock(TolvanCore::searchService, [search] { return search; });
        DI::mock(TolvanCore::persistentStack, [stack] { return stack; });
        // Shares ownership with the stack while pointing at its view context, so the context
        // cannot outlive the store it belongs to.
        DI::mock(TolvanCore::managedObjectContext, [stack] {
            return std::shared_ptr<Platform::ManagedObjectContext>(stack, &stack->container().viewContext());
        });
        auto history = TolvanCore::fetchOrCreatePasteboardHistory(stack->container().viewContext());
        if (!history)
            return;
        TolvanCore::PasteboardHistory* historyList = *history;
        // A shared_ptr without an owner: releasing it never deletes the history list, which is
        // only borrowed here.
        DI::mock(TolvanCore::pasteboardHistory, [historyList] {
            return std::shared_ptr<TolvanCore::PasteboardHistory>(std::shared_ptr<void>(), historyList);
        });

        auto model = std::make_shared<Tolvan::TabBarViewModel>();
        const auto& palette = TolvanCore::Pinboard::palette();
        TolvanCore::Pinboard* work = model->createPinboard("Work", palette[0]);
        // The remainder keeps the index inside the palette whatever its length: with five colours,
        // 5 gives index 0 and 6 gives index 1. The palette must not be empty.
        model->createPinboard("Recipes", palette[3 % palette.size()]);
        model->createPinboard("Links to read later", palette[5 % palette.size()]);
        model->createPinboard("Travel", palette[6 % palette.size()]);
        model->itemRepository().createTextItem("Meeting notes", *work);
        model->itemRepository().createTextItem("hello", *historyList);
        QApplication::processEvents();

        QWidget window;
        window.setWindowTitle("Tabs");
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // Made without a parent; adding it to the layout hands it to the window, which deletes it.
        // The same goes for the two strips below.
        auto* strip = new Tolvan::TabBar(model);
        column->addWidget(strip);
        auto* collapsed = new Tolvan::TabBar(model);
        collapsed->setCollapsed(true);
        column->addWidget(collapsed);
        auto* editing = new Tolvan::TabBar(model);
        column->addWidget(editing);
        window.resize(720, 200);
        window.show();
        settle(300);
        // Selects on the shared model, not on one strip.
        model->select(*work);
        // Counted from 0, so this is the fourth tab; the four pinboards made above are enough for
        // it to exist. Only this strip goes into editing, so one picture shows the states side by
        // side.
        editing->tabAt(3)->label().beginEditing();

        auto routes = std::make_shared<TolvanRouting::DummyRouter>();
        // One object serves as both routes, which is why it is passed twice to the provider.
        struct NoRoute final : Tolvan::AboutRoute, Tolvan::SettingsRoute {
            void showAbout() override { }
            void showSettings() override { }
        };
        auto none = std::make_shared<NoRoute>();
        Tolvan::AppMenuProvider provider(none, none, routes,
            DI::resolve(TolvanCore::pasteboardHistoryManager));

        for (const auto& [name, colours] : { std::pair { "light", &light }, std::pair { "dark", &dark } }) {
            QApplication::setPalette(*colours);
            settle(300);
            // Compares addresses, which works because the pairs point at the two palettes
            // themselves.
            const bool isDark = colours == &dark;
            written &= captureWidget(window, folder.filePath(QString("tabs-%1.png").arg(name)));

            Tolvan::TabBarCellMenu menu(*work, model);
            // popup() returns at once, unlike exec(), so the capture can run while the menu is
            // open. It has to be closed before the next menu is shown.
            menu.popup(strip->mapToGlobal(QPoint(40, 40)));
            written &= captureWidget(menu, folder.filePath(QString("tab-menu-%1.png").arg(name)));
            menu.close();

            // Built anew in each pass, after the palette was set, and destroyed at the end of the
            // pass.
            std::unique_ptr<QMenu> appMenu(provider.makeMenu());
            appMenu->popup(QPoint(400, 100));
            written &= captureWidget(*appMenu, folder.filePath(QString("tray-menu-%1.png").arg(name)));
            appMenu->close();

            written &= writeTrayImages(folder.filePath(QString("tray-icons-%1.png").arg(name)), isDark);
        }

        // A pinboard made from a strip and named from the keyboard, ending
        // with Return, as the user does it: every name afterwards is whole.
        auto renaming = std::make_shared<Tolvan::TabBarViewModel>();
        QWidget renamed;
        renamed.setWindowTitle("Renamed tabs");
        auto* renamedColumn = new QVBoxLayout(&renamed);
        renamedColumn->setContentsMargins(0, 0, 0, 0);
        renamedColumn->addWidget(new Tolvan::TabBar(renaming));
        renamed.resize(900, 70);
        renamed.show();
        // focusWidget() below finds a field only if this window is the active one.
        renamed.activateWindow();
        settle(300);
        renaming->createPinboardAndRename();
        // Leaves time for the new tab to appear and its field to take the focus.
        settle(800);
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // The cast gives null both when nothing has the focus and when something other than a line
        // edit has it. Typing would then go nowhere, so the run is marked as failed; the pictures
        // already written stay.
        if (!field) {
            std::fprintf(stderr, "tolvan-tabs-gallery: the new tab's name is not being edited\n");
            written = false;
            return;
        }
        for (const QChar character : QString("Work notes")) {
            // A line edit inserts the event's text, so the key code can be 0, for the space as
            // well. Ten characters make ten events, and sendEvent returns after each was handled,
            // so the event can live on the stack.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(field, &press);
        }
        // Return ends the editing. The field is not touched after this.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        // The first loop left the dark palette set, so the light one has to be set again.
        for (const auto& [name, colours] : { std::pair { "light", &light }, std::pair { "dark", &dark } }) {
            QApplication::setPalette(*colours);
            settle(300);
            written &= captureWidget(renamed, folder.filePath(QString("tabs-renamed-%1.png").arg(name)));
        }
    });
    if (!written) {
        std::fprintf(stderr, "tolvan-tabs-gallery: could not write the pictures\n");
        return 1;
    }
    return 0;
}
