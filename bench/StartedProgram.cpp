#include "StartedProgram.h"

#include "LargeStoreFixture.h"
#include "NoisePicture.h"

#include <TolvanApp/ItemList/ItemCollectionView.h>
#include <TolvanApp/Panel/MainMenu.h>
#include <TolvanApp/Panel/MainView.h>
#include <TolvanApp/Panel/MainWindowController.h>
#include <TolvanApp/RegisteredDefaults.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/ItemBuilderImpl.h>
#include <TolvanCore/ItemConfiguration.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>
#include <TolvanDI/DI.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/NotificationCenter.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include <FakeLinkMetadataProvider.h>
#include <FakeWorkspace.h>
#include <InMemoryPasteboard.h>
#include <MainLoop.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

namespace TolvanBench {

using namespace TolvanCore;

struct StartedProgram::Parts {
    QString folder;
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<SearchService> search = std::make_shared<SearchService>();
    std::shared_ptr<PersistentStack> stack;
    PasteboardHistory* history { nullptr };
    std::shared_ptr<ItemBuilderImpl> builder;
    std::shared_ptr<Platform::UserDefaults> defaults;
    std::shared_ptr<Platform::InMemoryPasteboard> clipboard = std::make_shared<Platform::InMemoryPasteboard>();
    std::shared_ptr<Platform::FakeWorkspace> workspace = std::make_shared<Platform::FakeWorkspace>();
    std::shared_ptr<PasteboardHistoryManager> manager;
    Platform::AnyCancellable createdObservation;
    long created { 0 };
};

StartedProgram::StartedProgram(const QString& folder)
    : d(std::make_unique<Parts>())
{
    using TolvanDI::DI;
    d->folder = folder;
    const std::filesystem::path root(folder.toStdString());
    // In a file, as the program keeps them: each copy changes two values.
    d->defaults = std::make_shared<Platform::UserDefaultsImpl>(root / "defaults.json");
    Tolvan::registerDefaults(*d->defaults);
    DI::mock(TolvanCore::undoManager, [undo = d->undo] { return undo; });
    DI::mock(TolvanCore::searchService, [search = d->search] { return search; });
    d->stack = std::make_shared<PersistentStack>(makeTolvanModel(), root / "Tolvan.db");
    DI::mock(TolvanCore::persistentStack, [stack = d->stack] { return stack; });
    auto context = std::shared_ptr<Platform::ManagedObjectContext>(d->stack, &d->stack->container().viewContext());
    DI::mock(TolvanCore::managedObjectContext, [context] { return context; });
    auto history = fetchOrCreatePasteboardHistory(*context);
    d->history = history ? *history : nullptr;
    DI::mock(TolvanCore::pasteboardHistory,
        [stack = d->stack, list = d->history] { return std::shared_ptr<PasteboardHistory>(stack, list); });
    d->builder = std::make_shared<ItemBuilderImpl>(context, std::make_shared<ItemConfigurationImpl>(false),
        std::make_shared<Platform::FakeLinkMetadataProvider>());
    DI::mock(TolvanCore::itemBuilder, [builder = d->builder] { return std::shared_ptr<ItemBuilder>(builder); });

    // Its record of fetched types would grow with every copy.
    d->clipboard->setRecordsFetchedTypes(false);
    d->workspace->setFrontApplication(Platform::FakeWorkspace::application("org.example.Editor"));
    d->manager = std::make_shared<PasteboardHistoryManager>(d->defaults, d->clipboard, d->workspace);
    DI::mock(TolvanCore::pasteboardHistoryManager, [manager = d->manager] { return manager; });
    Parts* parts = d.get();
    d->createdObservation = Platform::NotificationCenter::defaultCenter().observe(
        PasteboardHistoryManager::kDidCreateItemNotification, d->manager.get(),
        [parts](const Platform::Notification&) { ++parts->created; });
}

StartedProgram::~StartedProgram()
{
    d->createdObservation = {};
    d->manager.reset();
    Platform::drainMainQueue();
}

bool StartedProgram::fill(long count)
{
    Platform::ManagedObjectContext& context = view();
    if (!d->history)
        return false;
    auto application = Application::findOrCreate(*d->workspace->frontApplication(), context);
    if (!application)
        return false;
    // Filling the store is no user's change to undo.
    d->undo->disableUndoRegistration();
    const auto now = std::chrono::system_clock::now() - std::chrono::hours(1);
    for (long index = 0; index < count; ++index) {
        TextSnippet* item = d->builder->buildTextItem(QStringLiteral("Stored note number %1").arg(index));
        if (!item)
            return false;
        item->setSourceApplication(*application);
        // Ten seconds apart, as copies spread over days.
        item->setTimestamp(Platform::toTimestamp(now - std::chrono::seconds(10 * (count - index))));
        item->addToList(*d->history);
        if (((index + 1) % 10000 == 0 || index + 1 == count) && !context.save())
            return false;
    }
    d->undo->enableUndoRegistration();
    d->undo->removeAllActions();
    settle();
    return true;
}

void StartedProgram::copy(std::vector<Platform::SystemPasteboardItem> items)
{
    d->clipboard->setItems(std::move(items));
    d->manager->pasteboard().readItems();
    Platform::runMainLoopUntil([this] { return !d->manager->pasteboard().isReading(); }, std::chrono::minutes(1));
}

long StartedProgram::createdItems() const
{
    return d->created;
}

void StartedProgram::settle()
{
    Platform::drainMainQueue();
    d->search->waitUntilIndexed();
    Platform::drainMainQueue();
}

std::unique_ptr<Tolvan::MainWindowController> StartedProgram::makePanel() const
{
    // The tray's application menu needs the whole application; a plain one
    // serves here.
    Tolvan::setMainMenuApplicationMenuFactory([] { return std::make_unique<QMenu>(); });
    Tolvan::MainWindowController::Options options;
    options.model.makeApplicationMenu = [] { return std::make_unique<QMenu>(); };
    options.defaults = d->defaults;
    options.undoManager = d->undo;
    options.hasCompositor = [] { return false; };
    options.screen = [] { return QGuiApplication::primaryScreen(); };
    options.activate = [](QWidget& window) { window.show(); };
    options.deactivate = [] { };
    return std::make_unique<Tolvan::MainWindowController>(std::move(options));
}

Platform::ManagedObjectContext& StartedProgram::view() const
{
    return d->stack->container().viewContext();
}

Platform::PersistentContainer& StartedProgram::container() const
{
    return d->stack->container();
}

PasteboardHistory& StartedProgram::history() const
{
    return *d->history;
}

const std::shared_ptr<Platform::UserDefaults>& StartedProgram::defaults() const
{
    return d->defaults;
}

QString filledStore(long count)
{
    return largeStore(count);
}

PaintCounter::PaintCounter(QWidget& widget)
{
    widget.installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++paints;
    return false;
}

bool showAndWaitForCards(Tolvan::MainWindowController& panel)
{
    Tolvan::ItemCollectionView& list = panel.mainView().collectionView();
    PaintCounter painted(list);
    panel.showWindow();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (painted.paints == 0 || list.visibleCells().empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

Platform::SystemPasteboardItem textCopy(long index)
{
    return { { "public.utf8-plain-text",
        QByteArray("Meeting notes for the quarterly report, item ") + QByteArray::number(static_cast<qlonglong>(index)) } };
}

Platform::SystemPasteboardItem imageCopy(long seed, int width, int height)
{
    return { { "public.png", noisePng(seed, width, height) } };
}

double residentMB()
{
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

} // namespace TolvanBench
