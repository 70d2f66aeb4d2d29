// Shows the stack panel with a few rows (new copies on top, at the bottom,
// and after a row went), a text item's editor, the
// what's-new window and the notice of a damaged store over a store of its
// own, and writes each in the light and the dark appearance as PNG files,
// for looking at them under a real X server: tests/e2e/with-xvfb.sh build/app/tolvan-shell-gallery <folder>

#include <TolvanApp/Shell/DamagedStoreNotice.h>
#include <TolvanApp/Shell/EditSnippetWindowController.h>
#include <TolvanApp/Shell/TolvanStackViewController.h>
#include <TolvanApp/Shell/TolvanStackWindowController.h>
#include <TolvanApp/Shell/WhatsNewViewModel.h>

#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>
#include <TolvanLogging/LoggingConfiguration.h>
#include <TolvanRouting/Router.h>
#include <TolvanShortcut/DIRegistrations.h>

#include <Platform/AppearancePalette.h>
#include <Platform/NotificationCenter.h>
#include <Platform/PersistentContainer.h>
#include <Platform/SystemAppearanceMonitor.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include <TolvanUI/ControlStyle.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>

namespace {

// Builds the stack panel, a snippet editor, the what's-new window and the damaged-store notice
// over a store in a temporary folder, and saves pictures of them in two palettes. The process-wide
// configurations are set first, then mocks stand in for the shared services, and only after that
// are the windows made. Every picture goes through captureWidget, which runs the event loop before
// it grabs, so that changes made just before a call are laid out and painted. Both passes use the
// same windows and the same stack, so a pass has to put back what it changed.
void settle(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    // processEvents returns as soon as nothing is pending, so the outer loop, not the 50 ms limit,
    // sets the length of the wait. With settle(600) a round that begins at 599 ms still runs, so
    // the wait can end a little late.
    while (waited.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Returns whether the file was written. The pixels come from the X server where possible, so the
// picture shows what is really on the screen, including another window lying on top; callers
// therefore hide or raise windows around it.
bool captureWidget(QWidget& widget, const QString& path)
{
    settle(600);
    QPixmap shot = widget.screen() ? widget.screen()->grabWindow(widget.winId()) : QPixmap();
    // Without a screen, or when the grab gives nothing, the widget paints itself into the pixmap
    // instead.
    if (shot.isNull())
        shot = widget.grab();
    return shot.save(path);
}

// Takes nothing: the gallery grabs no keys.
class NoShortcuts final : public TolvanShortcut::GlobalShortcutMonitor {
public:
    using TolvanShortcut::GlobalShortcutMonitor::registerShortcut;
    // An override hides the base's other overloads of the same name, which is why the
    // using-declaration stands above. The callback is dropped here, so no shortcut can call it
    // through this monitor.
    Platform::Status registerShortcut(const TolvanShortcut::Shortcut&, std::function<void()>, TypeAhead) override
    {
        return {};
    }
    void releaseTypeAhead() override { }
    void passTypeAheadTo(QWindow&) override { }
    void unregister(const TolvanShortcut::Shortcut&) override { }
    std::optional<Platform::Error> refusal(const TolvanShortcut::Shortcut&) const override { return std::nullopt; }
    Platform::Publisher<TolvanShortcut::Shortcut> refusalChanges() const override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    TolvanUI::installControlStyle();
    // QApplication has already removed the options it knows from argv, so a run with "-platform
    // xcb" still counts two arguments here: the program and the folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-shell-gallery <folder>\n");
        return 2;
    }
    // QDir does not create the folder. If it is missing, the saves fail and the run ends with 1.
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Removed with its contents when main returns, which is after the lambda below has let go of
    // its windows.
    QTemporaryDir storeFolder;
    const auto defaults = std::make_shared<Platform::UserDefaultsImpl>();
    TolvanLogging::loggingConfiguration().set(TolvanLogging::LogLevel::warning);
    TolvanCore::coreConfiguration().set({ .storeURL = std::filesystem::path(storeFolder.path().toStdString()) / "Tolvan.db",
        .cloudKitContainerIdentifier = {},
        .defaults = defaults });
    TolvanAnalytics::analyticsConfiguration().set({ .isEnabled = false, .defaults = defaults });
    Platform::SystemAppearanceMonitor monitor;
    const QPalette light = Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::Aqua));
    const QPalette dark = Platform::paletteFor(Platform::Appearance(Platform::AppearanceName::DarkAqua));

    // The &= below always evaluates its right side, so one failed picture turns this false for
    // good but the later ones are still taken.
    bool written = true;
    TolvanDI::DI::withMocks([&] {
        using TolvanDI::DI;
        auto undo = std::make_shared<Platform::UndoManager>();
        auto search = std::make_shared<TolvanCore::SearchService>();
        auto store = std::make_shared<TolvanCore::PersistentStack>(TolvanCore::makeTolvanModel(),
            std::filesystem::path(storeFolder.path().toStdString()) / "Tolvan.db");
        // Each mock returns the one captured object, so whatever resolves a service in here shares
        // it with the rest.
        DI::mock(TolvanCore::undoManager, [undo] { return undo; });
        DI::mock(TolvanCore::searchService, [search] { return search; });
        DI::mock(TolvanCore::persistentStack, [store] { return store; });
        // The aliasing shared_ptr points at the view context but counts as an owner of the store,
        // so a holder of the context keeps the store alive.
        DI::mock(TolvanCore::managedObjectContext, [store] {
            return std::shared_ptr<Platform::ManagedObjectContext>(store, &store->container().viewContext());
        });
        DI::mock(TolvanShortcut::globalShortcutMonitor,
            []() -> std::shared_ptr<TolvanShortcut::GlobalShortcutMonitor> { return std::make_shared<NoShortcuts>(); });
        Platform::ManagedObjectContext& view = store->container().viewContext();
        auto history = TolvanCore::fetchOrCreatePasteboardHistory(view);
        if (!history)
            return;
        TolvanCore::PasteboardHistory* historyList = *history;
        // Aliasing an empty owner gives a pointer that owns nothing: dropping it deletes nothing,
        // and holding it keeps nothing alive. It is good only as long as the history object
        // itself.
        DI::mock(TolvanCore::pasteboardHistory, [historyList] {
            return std::shared_ptr<TolvanCore::PasteboardHistory>(std::shared_ptr<void>(), historyList);
        });

        Tolvan::TolvanStackWindowController stackPanel(defaults);
        Tolvan::TolvanStackViewController* stack = stackPanel.viewController();
        QWidget& stackWindow = *stack->window();
        TolvanCore::ItemRepository repository;
        // Acts out a new copy. The notification comes last, so an observer that looks at the
        // history finds the item already added and the save already attempted.
        const auto copy = [&](TolvanCore::Snippet* item) {
            repository.addItemsToHistory({ item }, *historyList);
            (void)TolvanCore::saveIfNeeded(view);
            Platform::NotificationCenter::defaultCenter().post(
                TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification, nullptr);
        };
        stackPanel.show([] { });
        stackWindow.move(60, 60);
        // The empty panel is taken in both palettes now, because the copies below fill it for the
        // rest of the run.
        written &= captureWidget(stackWindow, folder.filePath("stack-empty-light.png"));
        QApplication::setPalette(dark);
        written &= captureWidget(stackWindow, folder.filePath("stack-empty-dark.png"));
        QApplication::setPalette(light);
        copy(TolvanCore::TextSnippet::make(QStringLiteral("Quarterly numbers, second draft"), view));
        copy(TolvanCore::TextSnippet::make(
            QStringLiteral("A longer note that runs over more than two lines so that the row has to cut it off "
                           "somewhere sensible instead of growing without end"),
            view));
        copy(TolvanCore::LinkSnippet::make({ TolvanCore::PasteboardItem::linkItem(QUrl("https://example.org/article")) }, view));

        TolvanCore::TextSnippet* note = TolvanCore::TextSnippet::make(
            QStringLiteral("Shopping list\nMilk\nBread\nCoffee beans\nApples"), view);
        // The same add and save as in copy(), but without the notification, so the note is not
        // announced as a new copy.
        repository.addItemsToHistory({ note }, *historyList);
        (void)TolvanCore::saveIfNeeded(view);
        Tolvan::EditSnippetWindowController editor(*note, [] { });
        editor.showWindow();
        editor.titleTextField().setText(QStringLiteral("Groceries"));

        auto router = std::make_shared<TolvanRouting::DummyRouter>();
        Tolvan::WhatsNewView whatsNew(std::make_unique<Tolvan::WhatsNewViewModel>(router));
        whatsNew.show();
        // A user's store folder of a usual length.
        const auto damagedNotice
            = Tolvan::makeDamagedStoreNotice("/home/morgan/.local/share/Tolvan/Tolvan.db-damaged-20261218T091403Z");

        // The pairs hold addresses of the palettes made in main, which outlive the loop.
        for (const auto& [name, colours] : { std::pair { "light", &light }, std::pair { "dark", &dark } }) {
            QApplication::setPalette(*colours);
            settle(300);
            written &= captureWidget(stackWindow, folder.filePath(QString("stack-%1.png").arg(name)));
            // New copies at the bottom; then one row fewer, as after a paste.
            stack->toggleStackDirection();
            written &= captureWidget(stackWindow, folder.filePath(QString("stack-bottom-%1.png").arg(name)));
            // Taken before the removal, as front() would name a different snippet afterwards. The
            // pointer is used again below, so it relies on removeRow leaving the snippet itself
            // alive. There must be at least one row here.
            TolvanCore::Snippet* first = stack->snippets().front();
            stack->removeRow(0);
            // Together with the 600 ms in captureWidget, the panel gets 800 ms to close the gap.
            settle(200);
            written &= captureWidget(stackWindow, folder.filePath(QString("stack-shrunk-%1.png").arg(name)));
            // Gives back the removed row, and the second toggle below restores the direction, so
            // the dark pass starts with the same number of rows and the same order of growth as
            // the light one.
            copy(first);
            stack->toggleStackDirection();
            editor.window().show();
            written &= captureWidget(editor.window(), folder.filePath(QString("editor-%1.png").arg(name)));
            // Hidden again so that it cannot cover the windows taken next.
            editor.window().hide();
            // This window stays open through both passes, so it has to come to the front before
            // its pixels are read from the screen.
            whatsNew.raise();
            written &= captureWidget(whatsNew, folder.filePath(QString("whats-new-%1.png").arg(name)));
            damagedNotice->show();
            written &= captureWidget(*damagedNotice, folder.filePath(QString("damaged-store-%1.png").arg(name)));
            damagedNotice->hide();
        }
        editor.discard();
    });
    if (!written) {
        std::fprintf(stderr, "tolvan-shell-gallery: could not write the pictures\n");
        return 1;
    }
    return 0;
}
