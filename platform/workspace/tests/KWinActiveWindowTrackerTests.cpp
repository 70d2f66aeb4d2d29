#include "KWinActiveWindowTracker.h"

#include "PrivateSessionBus.h"

#include "MainLoop.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace Platform {
namespace {

// What the fake KWin below was asked, shared with its script objects and
// read by the test under the lock.
struct KWinRecord {
    QStringList loadedPlugins;
    QStringList unloadedPlugins;
    QString scriptFile;
    QString scriptText;
    int runs { 0 };
};
struct KWinState {
    std::mutex mutex;
    KWinRecord record;
};

// A loaded script, as KWin offers it on the bus.
class FakeKWinScript final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")

public:
    explicit FakeKWinScript(KWinState& state, QObject* parent)
        : QObject(parent)
        , m_state(state)
    {
    }

public Q_SLOTS:
    Q_SCRIPTABLE void run()
    {
        std::lock_guard lock(m_state.mutex);
        ++m_state.record.runs;
    }

private:
    KWinState& m_state;
};

// KWin's scripting interface as the tracker uses it, on a bus connection of
// its own that holds org.kde.KWin: it loads scripts (recording their files),
// offers them at the path KWin 5 or KWin 6 does, and unloads them. It lives
// on a thread of its own, since the tracker calls it blocking from the main
// thread.
class FakeKWin final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")

public:
    enum class ScriptPaths { KWin5, KWin6 };

    FakeKWin(QDBusConnection bus, ScriptPaths paths)
        : m_bus(std::move(bus))
        , m_paths(paths)
    {
    }

    KWinRecord record()
    {
        std::lock_guard lock(m_state.mutex);
        return m_state.record;
    }
    void leaveScriptLoaded(const QString& plugin)
    {
        std::lock_guard lock(m_state.mutex);
        m_state.record.loadedPlugins.append(plugin);
    }
    void refuseScripts() { m_refuses = true; }

public Q_SLOTS:
    Q_SCRIPTABLE int loadScript(const QString& file, const QString& plugin)
    {
        if (m_refuses)
            return -1;
        QFile script(file);
        if (!script.open(QIODevice::ReadOnly))
            return -1;
        std::lock_guard lock(m_state.mutex);
        if (m_state.record.loadedPlugins.contains(plugin))
            return -1;
        m_state.record.loadedPlugins.append(plugin);
        m_state.record.scriptFile = file;
        m_state.record.scriptText = QString::fromUtf8(script.readAll());
        const int id = m_nextId++;
        const QString path = m_paths == ScriptPaths::KWin6 ? QStringLiteral("/Scripting/Script%1").arg(id)
                                                           : QStringLiteral("/%1").arg(id);
        m_bus.registerObject(path, new FakeKWinScript(m_state, this), QDBusConnection::ExportScriptableSlots);
        return id;
    }
    Q_SCRIPTABLE bool isScriptLoaded(const QString& plugin)
    {
        std::lock_guard lock(m_state.mutex);
        return m_state.record.loadedPlugins.contains(plugin);
    }
    Q_SCRIPTABLE bool unloadScript(const QString& plugin)
    {
        std::lock_guard lock(m_state.mutex);
        m_state.record.unloadedPlugins.append(plugin);
        return m_state.record.loadedPlugins.removeAll(plugin) > 0;
    }

private:
    QDBusConnection m_bus;
    ScriptPaths m_paths;
    std::atomic<bool> m_refuses { false };
    int m_nextId { 0 };
    KWinState m_state;
};


class KWinActiveWindowTrackerTest : public testing::TestWithParam<FakeKWin::ScriptPaths> {
protected:
    static void SetUpTestSuite() { s_bus = new Testing::PrivateSessionBus(); }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_bus->isRunning()) << "dbus-daemon did not start";
        static int run = 0;
        const QString suffix = QString::number(++run);
        m_kwinBus = std::make_unique<QDBusConnection>(s_bus->connect("kwin-" + suffix));
        m_ourBus = std::make_unique<QDBusConnection>(s_bus->connect("ours-" + suffix));
        m_rogueBus = std::make_unique<QDBusConnection>(s_bus->connect("rogue-" + suffix));
        ASSERT_TRUE(m_kwinBus->isConnected() && m_ourBus->isConnected() && m_rogueBus->isConnected());
        m_kwinThread.start();
        m_kwin = new FakeKWin(*m_kwinBus, GetParam());
        m_kwin->moveToThread(&m_kwinThread);
        ASSERT_TRUE(m_kwinBus->registerObject(QStringLiteral("/Scripting"), m_kwin, QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(m_kwinBus->registerService(QStringLiteral("org.kde.KWin")));
    }

    void TearDown() override
    {
        m_kwinBus->unregisterService(QStringLiteral("org.kde.KWin"));
        m_kwinBus->unregisterObject(QStringLiteral("/Scripting"));
        QMetaObject::invokeMethod(m_kwin, [kwin = m_kwin] { delete kwin; }, Qt::BlockingQueuedConnection);
        m_kwinThread.quit();
        m_kwinThread.wait();
        for (const auto* bus : { m_kwinBus.get(), m_ourBus.get(), m_rogueBus.get() })
            QDBusConnection::disconnectFromBus(bus->name());
    }

    std::unique_ptr<KWinActiveWindowTracker> openTracker()
    {
        return KWinActiveWindowTracker::open(*m_ourBus, m_folder.path());
    }

    // report <bus> <desktop file name> <resource class> <pid>: the call the
    // script makes, sent to the service the script names; returns once the
    // tracker has answered it.
    void report(QDBusConnection& bus, const QString& desktopFileName, const QString& resourceClass, const QString& pid)
    {
        const QString text = m_kwin->record().scriptText;
        const QRegularExpressionMatch service = QRegularExpression(QStringLiteral("callDBus\\(\"([^\"]+)\", \"([^\"]+)\"")).match(text);
        ASSERT_TRUE(service.hasMatch()) << "the script names no service to call: " << text.toStdString();
        QDBusMessage call = QDBusMessage::createMethodCall(service.captured(1), service.captured(2),
            QStringLiteral("app.tolvan.Tolvan.KWinWindows"), QStringLiteral("Activated"));
        call.setArguments({ desktopFileName, resourceClass, pid });
        const QDBusPendingCall pending = bus.asyncCall(call);
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return pending.isFinished(); })) << "the tracker never answered";
    }

    static Testing::PrivateSessionBus* s_bus;
    QTemporaryDir m_folder;
    std::unique_ptr<QDBusConnection> m_kwinBus;
    std::unique_ptr<QDBusConnection> m_ourBus;
    std::unique_ptr<QDBusConnection> m_rogueBus;
    QThread m_kwinThread;
    FakeKWin* m_kwin { nullptr };
};

Testing::PrivateSessionBus* KWinActiveWindowTrackerTest::s_bus = nullptr;

TEST_P(KWinActiveWindowTrackerTest, LoadsAndRunsItsScriptWhichCallsThisConnectionBack)
{
    auto tracker = openTracker();
    ASSERT_TRUE(tracker);
    const KWinRecord record = m_kwin->record();
    EXPECT_EQ(record.loadedPlugins, QStringList { KWinActiveWindowTracker::kPluginName });
    EXPECT_EQ(record.runs, 1);
    // The file may hold a unique bus name only KWin should learn.
    EXPECT_EQ(QFile(record.scriptFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(record.scriptText.contains("\"" + m_ourBus->baseService() + "\"")) << record.scriptText.toStdString();
    tracker.reset();
    EXPECT_TRUE(m_kwin->record().loadedPlugins.isEmpty()) << "the script stayed loaded after the tracker";
}

TEST_P(KWinActiveWindowTrackerTest, AScriptLeftLoadedIsReplaced)
{
    m_kwin->leaveScriptLoaded(KWinActiveWindowTracker::kPluginName);
    auto tracker = openTracker();
    ASSERT_TRUE(tracker);
    const KWinRecord record = m_kwin->record();
    EXPECT_EQ(record.unloadedPlugins, QStringList { KWinActiveWindowTracker::kPluginName });
    EXPECT_EQ(record.loadedPlugins, QStringList { KWinActiveWindowTracker::kPluginName });
    EXPECT_EQ(record.runs, 1);
}

TEST_P(KWinActiveWindowTrackerTest, AScriptKWinRefusesMeansNoTracker)
{
    m_kwin->refuseScripts();
    EXPECT_FALSE(openTracker());
}

struct ReportCase {
    const char* name;
    const char* desktopFileName;
    const char* resourceClass;
    const char* pid;
    std::optional<KWinActiveWindowTracker::ActiveWindow> expected;
};

TEST_P(KWinActiveWindowTrackerTest, EachReportNamesTheActiveWindow)
{
    const ReportCase cases[] = {
        { "desktop_file_name", "org.kde.kate", "kate", "4242", { { "org.kde.kate", 4242 } } },
        { "resource_class_without_desktop_file", "", "someapp", "77", { { "someapp", 77 } } },
        { "neither_name", "", "", "78", { { "", 78 } } },
        { "no_window", "", "", "", std::nullopt },
        { "back_to_a_named_one", "org.keepassxc.KeePassXC", "keepassxc", "90", { { "org.keepassxc.KeePassXC", 90 } } },
    };
    auto tracker = openTracker();
    ASSERT_TRUE(tracker);
    int changes = 0;
    tracker->addChangeListener([&] { ++changes; });
    for (const ReportCase& row : cases) {
        SCOPED_TRACE(row.name);
        const int before = changes;
        report(*m_kwinBus, row.desktopFileName, row.resourceClass, row.pid);
        EXPECT_EQ(changes, before + 1);
        EXPECT_EQ(tracker->activeWindow(), row.expected);
    }
}

TEST_P(KWinActiveWindowTrackerTest, OnlyKWinMayReport)
{
    auto tracker = openTracker();
    ASSERT_TRUE(tracker);
    int changes = 0;
    tracker->addChangeListener([&] { ++changes; });
    report(*m_rogueBus, "org.example.Rogue", "rogue", "1");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(tracker->activeWindow(), std::nullopt);
    report(*m_kwinBus, "org.kde.kate", "kate", "4242");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(tracker->activeAppId(), QString("org.kde.kate"));
    EXPECT_EQ(tracker->lastForeignAppId(), QString("org.kde.kate"));
}

TEST_P(KWinActiveWindowTrackerTest, OurOwnWindowsAreNotTheLastForeignOne)
{
    auto tracker = openTracker();
    ASSERT_TRUE(tracker);
    int changes = 0;
    tracker->addChangeListener([&] { ++changes; });
    report(*m_kwinBus, "org.kde.kate", "kate", "4242");
    report(*m_kwinBus, "", "Tolvan", QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tracker->activeAppId(), QString("Tolvan"));
    EXPECT_EQ(tracker->lastForeignAppId(), QString("org.kde.kate"));
}

INSTANTIATE_TEST_SUITE_P(ScriptPaths, KWinActiveWindowTrackerTest,
    testing::Values(FakeKWin::ScriptPaths::KWin5, FakeKWin::ScriptPaths::KWin6),
    [](const testing::TestParamInfo<FakeKWin::ScriptPaths>& row) {
        return row.param == FakeKWin::ScriptPaths::KWin5 ? "KWin5" : "KWin6";
    });

TEST(KWinActiveWindowTrackerWithoutKWin, NoKWinOnTheBusMeansNoTracker)
{
    Testing::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    QTemporaryDir folder;
    EXPECT_FALSE(KWinActiveWindowTracker::open(bus.connect("alone"), folder.path()));
}

} // namespace
} // namespace Platform

#include "KWinActiveWindowTrackerTests.moc"
