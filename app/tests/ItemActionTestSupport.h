/*
 * Gives the item action tests a real store and real services whose outer edges are fakes, with
 * what they do noted as short words in one shared log. withStore() puts them in place of their
 * registrations, runs the test body and lets go of the store again; text(), link() and file() make
 * items in that store, so they work only inside the body. Timers run on a manual scheduler, so a
 * test decides when delayed steps happen and can compare the log entry by entry.
 */
#pragma once

#include <TolvanApp/DIRegistrations.h>
#include <TolvanApp/RegisteredDefaults.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/PasteboardHistoryTrimming.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/SearchService.h>
#include <TolvanCore/TextSnippet.h>
#include <TolvanCore/TolvanModel.h>

#include <TolvanAnalytics/AnalyticsConfiguration.h>
#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/AccessibilityServiceImpl.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanUI/OSDService.h>

#include <Platform/Beep.h>
#include <Platform/KeyEvents.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/NotificationCenter.h>
#include <Platform/PersistentContainer.h>
#include <Platform/UndoManager.h>
#include <Platform/UserDefaultsImpl.h>

#include <FakeClock.h>
#include <FakeKeyEvents.h>
#include <FakeWindowActivation.h>
#include <FakeWorkspace.h>
#include <FakeWorkspaceOpener.h>
#include <InMemoryPasteboard.h>
#include <MainLoop.h>
#include <ManualScheduler.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tolvan::ItemActionTesting {

// What the services under test did, in order, as short words:
// "write" (the history manager's write-back reached the clipboard),
// "keystroke v", "osd <title>[ | <subtitle>]", "completion", and whatever a
// test adds.
using EventLog = std::vector<std::string>;

// Key events that note each posted keystroke in the log, then post it on the fake.
class LoggingKeyEvents final : public Platform::KeyEvents {
public:
    LoggingKeyEvents(std::shared_ptr<Platform::FakeKeyEvents> keys, EventLog& log)
        : m_keys(std::move(keys))
        , m_log(log)
    {
    }
    bool canPostEvents() const override { return m_keys->canPostEvents(); }
    [[nodiscard]] Platform::Status postKeystroke(char32_t character, Platform::KeyModifiers modifiers,
        Platform::UnmappedCharacter whenUnmapped) override
    {
        // The cast keeps a single char, which is enough for plain ASCII: U'v' becomes "keystroke
        // v". The entry is made before the fake is called, so it appears even when posting fails.
        m_log.push_back("keystroke " + std::string(1, static_cast<char>(character)));
        return m_keys->postKeystroke(character, modifiers, whenUnmapped);
    }
    [[nodiscard]] Platform::Result<Platform::KeyModifiers> heldModifiers() const override
    {
        return m_keys->heldModifiers();
    }
    [[nodiscard]] Platform::Result<bool> isNonModifierKeyHeld() const override
    {
        return m_keys->isNonModifierKeyHeld();
    }

private:
    std::shared_ptr<Platform::FakeKeyEvents> m_keys;
    // A reference to the fixture's log, which has to outlive this object.
    EventLog& m_log;
};

// Window activation that notes each deactivation in the log; the fake
// behind it is the test's to answer.
class LoggingWindowActivation final : public Platform::WindowActivation {
public:
    LoggingWindowActivation(std::shared_ptr<Platform::FakeWindowActivation> windows, EventLog& log)
        : m_windows(std::move(windows))
        , m_log(log)
    {
    }
    // Questions go straight to the fake and leave no entry, so a test can compare the whole log
    // without knowing how often the state was read.
    [[nodiscard]] std::optional<Platform::WindowId> rememberedWindow() override { return m_windows->rememberedWindow(); }
    [[nodiscard]] std::optional<Platform::RunningApplication> rememberedApplication() override
    {
        return m_windows->rememberedApplication();
    }
    [[nodiscard]] bool isActive(Platform::WindowId window) override { return m_windows->isActive(window); }
    void activate(QWindow& window) override { m_windows->activate(window); }
    void deactivate(std::function<void(std::optional<Platform::WindowId>)> completion) override
    {
        m_log.push_back("deactivate");
        // The fake holds the completion until the test calls answerDeactivation(), so whatever
        // depends on the window becoming active waits for that.
        m_windows->deactivate(std::move(completion));
    }
    void giveFocusBackIfLost() override
    {
        m_log.push_back("give focus back if lost");
        m_windows->giveFocusBackIfLost();
    }

private:
    std::shared_ptr<Platform::FakeWindowActivation> m_windows;
    EventLog& m_log;
};

// The display, noted in the log instead of shown; keeps the last action.
class LoggingOSDService final : public TolvanUI::OSDService {
public:
    LoggingOSDService(Platform::Scheduler& scheduler, EventLog& log)
        : OSDService(scheduler)
        , m_log(log)
    {
    }
    void show(const QString& symbol, const std::optional<QString>& title, const std::optional<QString>& subtitle,
        std::function<void()> onClick) override
    {
        // The entry holds the symbol and then the title: "checkmark" and "Copied" without a
        // subtitle give "osd checkmark Copied". A missing title counts as empty text, which leaves
        // the space after the symbol in place.
        std::string entry = "osd " + symbol.toStdString() + " " + title.value_or(QString()).toStdString();
        if (subtitle)
            entry += " | " + subtitle->toStdString();
        m_log.push_back(entry);
        // Each display replaces the action of the one before, also when the new one has none.
        lastAction = std::move(onClick);
    }
    // Lets a test play the click on the last display. It is empty until a display with an action
    // was shown, and calling an empty std::function throws.
    std::function<void()> lastAction;

private:
    EventLog& m_log;
};

// Answers the access screens as the test set, noting each in the log.
class ScriptedPresenter final : public TolvanAccessibilityAccess::AccessibilityAccessPresenter {
public:
    explicit ScriptedPresenter(EventLog& log)
        : m_log(log)
    {
    }
    TolvanAccessibilityAccess::ZorirToOtherAppsResult presentZorirToOtherApps() override
    {
        m_log.push_back("ask zorir-to-other-apps");
        return zorirAnswer;
    }
    TolvanAccessibilityAccess::EnableAccessibilityAccessResult presentEnableAccessibilityAccess() override
    {
        m_log.push_back("ask enable-access");
        // A default-made result; unlike zorirAnswer, it cannot be set by a test.
        return {};
    }
    // Set this before the action is performed. Left alone, the answer is to copy to the clipboard
    // and to leave the direct-zorir setting as it was.
    TolvanAccessibilityAccess::ZorirToOtherAppsResult zorirAnswer
        = TolvanAccessibilityAccess::ZorirToOtherAppsResult::copyToClipboard(false);

private:
    EventLog& m_log;
};

// Every persistent stack starts the search service, whose launch check
// reports to analytics: configured once per test process, switched off.
class DisabledAnalyticsEnvironment final : public testing::Environment {
public:
    void SetUp() override
    {
        TolvanAnalytics::analyticsConfiguration().set(
            { .isEnabled = false, .defaults = std::make_shared<Platform::UserDefaultsImpl>() });
    }
};

// The initialiser runs before the tests start, so including this header is enough to register the
// environment. Being inline, the variable exists once however many sources of the test program
// include it, so the environment is added once. Googletest takes ownership of the object.
inline testing::Environment* const kDisabledAnalytics
    = testing::AddGlobalTestEnvironment(new DisabledAnalyticsEnvironment);

// A real store of the process's model in a folder of its own, the real
// history manager over a clipboard in memory, the real keystroke service over
// fake key events, a logging display and scripted access screens, all put in
// place of their registrations for the length of `withStore`. Timers run on
// a manual scheduler the test advances.
class ItemActionTest : public testing::Test {
protected:
    // Trust is the fake's to give: a desktop session around the test run
    // must not take it away.
    void SetUp() override
    {
        qunsetenv("XDG_SESSION_TYPE");
        qunsetenv("WAYLAND_DISPLAY");
    }

    // The store exists only while body runs: afterwards m_stack is empty, so view() and the items
    // made in it must not be used. A failed ASSERT before body() leaves the scope early and body
    // is not run. The order of the steps matters, since later services are made on top of the
    // earlier registrations.
    template<typename Body>
    void withStore(Body&& body)
    {
        ASSERT_TRUE(m_folder.isValid());
        TolvanDI::DI::withMocks([&] {
            using TolvanDI::DI;
            // These two are registered before the stack is made, because making a stack already
            // starts the search service.
            DI::mock(TolvanCore::undoManager, [this] { return m_undoManager; });
            DI::mock(TolvanCore::searchService, [this] { return m_search; });
            m_stack = std::make_shared<TolvanCore::PersistentStack>(TolvanCore::makeTolvanModel(),
                std::filesystem::path(m_folder.path().toStdString()) / "Tolvan.db");
            DI::mock(TolvanCore::persistentStack, [this] { return m_stack; });
            DI::mock(TolvanCore::managedObjectContext, [this] {
                // Points at the view context but shares ownership of the stack, so whoever holds
                // the context keeps the whole store alive.
                return std::shared_ptr<Platform::ManagedObjectContext>(m_stack, &m_stack->container().viewContext());
            });
            auto history = TolvanCore::fetchOrCreatePasteboardHistory(view());
            ASSERT_TRUE(history) << history.error().message;
            m_history = *history;
            DI::mock(TolvanCore::pasteboardHistory,
                [this] { return std::shared_ptr<TolvanCore::PasteboardHistory>(std::shared_ptr<void>(), m_history); });
            // Made once the store and the history are registered. It gets the fixture's own
            // clipboard, defaults and scheduler, so a test sees what it writes and controls its
            // timers.
            auto manager = std::make_shared<TolvanCore::PasteboardHistoryManager>(defaults, clipboard,
                std::make_shared<Platform::FakeWorkspace>(), scheduler);
            DI::mock(TolvanCore::pasteboardHistoryManager, [manager] { return manager; });
            DI::mock(Tolvan::osdService, [this] { return osd; });
            DI::mock(TolvanAccessibilityAccess::accessibilityService, [this] { return accessibility; });
            // The return type is spelled out because presenter points to the scripted class, while
            // the registration deals in the interface.
            DI::mock(Tolvan::accessibilityAccessPresenter,
                [this]() -> std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter> {
                    return presenter;
                });
            DI::mock(Tolvan::applicationActivation, [this] { return activation; });
            DI::mock(Tolvan::workspaceOpener,
                [this]() -> std::shared_ptr<Platform::WorkspaceOpener> { return opener; });
            Platform::setBeepHandler([this] { log.push_back("beep"); });
            // The observation lasts as long as this variable, so it has to stay in scope until
            // body and the drain are over. "write" therefore stands for the manager's
            // notification, not for a look at the clipboard.
            Platform::AnyCancellable written = Platform::NotificationCenter::defaultCenter().observe(
                TolvanCore::PasteboardHistoryManager::kDidRestoreItemNotification, nullptr,
                [this](const Platform::Notification&) { log.push_back("write"); });
            body();
            // Work still queued for the main loop runs here, while the store and the mocks are in
            // place; after the reset below it would find no store.
            Platform::drainMainQueue();
            // The handler is set for the whole process and captures this fixture, so it must not
            // stay behind when the test ends.
            Platform::setBeepHandler({});
            // Gives up the fixture's share of the stack while its folder still exists.
            m_stack.reset();
        });
    }

    Platform::ManagedObjectContext& view() { return m_stack->container().viewContext(); }
    TolvanCore::PasteboardHistory& history() { return *m_history; }

    TolvanCore::TextSnippet* text(const QString& content)
    {
        TolvanCore::TextSnippet* item = TolvanCore::TextSnippet::make(content, view());
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // A null item is reported as a failure and still returned.
        EXPECT_NE(item, nullptr);
        return item;
    }

    // An item holding one type only, in the form in which the snippet classes take clipboard
    // content.
    static TolvanCore::PasteboardItem typed(const QByteArray& bytes, const char* type)
    {
        TolvanCore::PasteboardItem item;
        item.setData(bytes, QString::fromUtf8(type));
        return item;
    }
    TolvanCore::Snippet* link(const char* url)
    {
        return TolvanCore::LinkSnippet::make({ typed(url, "public.url") }, view());
    }
    TolvanCore::Snippet* file(const QString& path)
    {
        return TolvanCore::FileSnippet::make({ typed(QUrl::fromLocalFile(path).toEncoded(), "public.file-url") }, view());
    }

    // Declared before the objects that keep a reference to it, so it is made first and destroyed
    // last.
    EventLog log;
    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler { clock };
    std::shared_ptr<Platform::FakeKeyEvents> keys = std::make_shared<Platform::FakeKeyEvents>();
    // The real service over the logging layer: a keystroke passes through here, is noted in the
    // log and ends in keys, where a test reads its modifiers. What a test sets on keys, such as
    // setCanPostEvents(), is therefore what this service sees.
    std::shared_ptr<TolvanAccessibilityAccess::AccessibilityServiceImpl> accessibility
        = std::make_shared<TolvanAccessibilityAccess::AccessibilityServiceImpl>(
            std::make_shared<LoggingKeyEvents>(keys, log), scheduler);
    std::shared_ptr<LoggingOSDService> osd = std::make_shared<LoggingOSDService>(scheduler, log);
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>(log);
    static constexpr Platform::WindowId kUserWindow = 0x2a00007;
    // Starts with a remembered window, so that a paste has a target without further setup; a test
    // may remember another application before it performs the action.
    std::shared_ptr<Platform::FakeWindowActivation> windows = [] {
        auto made = std::make_shared<Platform::FakeWindowActivation>();
        Platform::RunningApplication editor;
        editor.bundleIdentifier = "org.example.Editor";
        made->setRememberedWindow(kUserWindow, editor);
        return made;
    }();
    // Shares windows and accessibility with the fixture, so its deactivations and keystrokes land
    // in the same log. It must stay declared after both, as members are initialised in this order.
    std::shared_ptr<ApplicationActivation> activation = std::make_shared<ApplicationActivation>(
        std::make_shared<LoggingWindowActivation>(windows, log), accessibility);
    std::shared_ptr<Platform::FakeWorkspaceOpener> opener = std::make_shared<Platform::FakeWorkspaceOpener>();
    std::shared_ptr<Platform::InMemoryPasteboard> clipboard = std::make_shared<Platform::InMemoryPasteboard>();

    // In memory, with the application's registered defaults.
    std::shared_ptr<Platform::UserDefaults> defaults = [] {
        auto made = std::make_shared<Platform::UserDefaultsImpl>();
        registerDefaults(*made);
        return made;
    }();

private:
    // Removed from disk together with the fixture. Declared before m_stack, so a stack that is
    // still held is destroyed first.
    QTemporaryDir m_folder;
    std::shared_ptr<Platform::UndoManager> m_undoManager = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<TolvanCore::SearchService> m_search = std::make_shared<TolvanCore::SearchService>();
    // Set only during withStore(); view() dereferences it without a check.
    std::shared_ptr<TolvanCore::PersistentStack> m_stack;
    // Refers to an object of the store and does not own it, so use it through history() only while
    // body runs.
    TolvanCore::PasteboardHistory* m_history = nullptr;
};

} // namespace Tolvan::ItemActionTesting
