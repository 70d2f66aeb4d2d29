#include <TolvanApp/Shell/ApplicationBus.h>

#include "../ItemActionTestSupport.h"
#include <Shell/PrivateSessionBus.h>

#include "BusRoundTrip.h"

#include <TolvanCore/CoreConfiguration.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/TextSnippet.h>

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QProcess>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>

#include <unistd.h>

namespace Tolvan {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope, putting back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class ProfileServiceNameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_root = fs::path(m_folder.path().toStdString());
        fs::create_directories(m_root / "one" / "Tolvan");
        fs::create_directories(m_root / "two" / "Tolvan");
        fs::create_directory_symlink(m_root / "one", m_root / "link");
    }

    QTemporaryDir m_folder;
    fs::path m_root;
};

TEST_F(ProfileServiceNameTest, IsABusNameOfSixteenHexDigits)
{
    const QString name = Bus::profileServiceName(m_root / "one" / "Tolvan" / "Tolvan.db");
    EXPECT_TRUE(QRegularExpression("^app\\.tolvan\\.Tolvan\\.Profile_[0-9a-f]{16}$").match(name).hasMatch())
        << name.toStdString();
}

TEST_F(ProfileServiceNameTest, EverySpellingOfOneStoreGivesOneNameAndOtherStoresAnother)
{
    const QString one = Bus::profileServiceName(m_root / "one" / "Tolvan" / "Tolvan.db");
    EXPECT_EQ(Bus::profileServiceName(m_root / "one" / "." / "Tolvan" / "Tolvan.db"), one);
    EXPECT_EQ(Bus::profileServiceName(m_root / "two" / ".." / "one" / "Tolvan" / "Tolvan.db"), one);
    EXPECT_EQ(Bus::profileServiceName(m_root / "link" / "Tolvan" / "Tolvan.db"), one) << "a linked home is one profile";
    EXPECT_NE(Bus::profileServiceName(m_root / "two" / "Tolvan" / "Tolvan.db"), one);
    EXPECT_NE(Bus::profileServiceName(m_root / "one" / "Tolvan" / "Other.db"), one);
    // A profile never started yet has no folder: its name is still the one
    // it will hold.
    EXPECT_EQ(Bus::profileServiceName(m_root / "new" / "Tolvan" / "Tolvan.db"),
        Bus::profileServiceName(m_root / "new" / "." / "Tolvan" / "Tolvan.db"));
}

TEST_F(ProfileServiceNameTest, TheCommandLineAsksTheProfileItsEnvironmentNamesWithoutMakingFolders)
{
    ScopedVariable home("HOME", (m_root / "two").string());
    {
        ScopedVariable dataHome("XDG_DATA_HOME", (m_root / "one").string());
        EXPECT_EQ(Bus::currentProfileServiceName(), Bus::profileServiceName(m_root / "one" / "Tolvan" / "Tolvan.db"));
    }
    {
        ScopedVariable dataHome("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(Bus::currentProfileServiceName(),
            Bus::profileServiceName(m_root / "two" / ".local" / "share" / "Tolvan" / "Tolvan.db"));
        EXPECT_FALSE(fs::exists(m_root / "two" / ".local")) << "asking made the profile's folder";
    }
    {
        ScopedVariable dataHome("XDG_DATA_HOME", std::nullopt);
        ScopedVariable noHome("HOME", std::nullopt);
        EXPECT_TRUE(Bus::currentProfileServiceName().isEmpty());
    }
}

TEST_F(ProfileServiceNameTest, TheRunningProgramAndTheCommandLineAgreeOnTheName)
{
    ScopedVariable dataHome("XDG_DATA_HOME", (m_root / "link").string());
    const auto made = TolvanCore::makeStoreLocation(m_root / "link");
    ASSERT_TRUE(made);
    EXPECT_EQ(Bus::profileServiceName(*made), Bus::currentProfileServiceName());
}

// The program's bus object on a private session bus, over a temp store.
class AutomationOverTheBusTest : public ItemActionTesting::ItemActionTest {
protected:
    static constexpr const char* kProfile = "app.tolvan.Tolvan.Profile_test";

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("test-program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-script"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-stranger"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-unknown"));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-queries"));
    }

    static QDBusMessage addItem(const QString& text)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kProfile),
            QString::fromLatin1(Bus::kObjectPath), QString::fromLatin1(Bus::kAutomationInterface),
            QStringLiteral("AddItem"));
        call << QString::fromLatin1(TolvanCore::PasteboardHistory::kIdentifier) << text;
        return call;
    }

    static QDBusMessage callOn(const char* interface, const char* method, const QVariantList& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kProfile),
            QString::fromLatin1(Bus::kObjectPath), QString::fromLatin1(interface), QString::fromLatin1(method));
        call.setArguments(arguments);
        return call;
    }

    // Each call's answer as "error name: message", or its arguments joined
    // by spaces, in the order of the calls; sent together, answered as the
    // program's loop turns.
    static std::vector<std::string> answersTo(const QDBusConnection& caller, const std::vector<QDBusMessage>& calls)
    {
        std::vector<std::string> answers(calls.size());
        std::size_t answered = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            auto* watcher = new QDBusPendingCallWatcher(caller.asyncCall(calls[i]));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&answers, &answered, i, watcher] {
                const QDBusMessage reply = watcher->reply();
                if (reply.type() == QDBusMessage::ErrorMessage) {
                    answers[i] = (reply.errorName() + ": " + reply.errorMessage()).toStdString();
                } else {
                    QStringList values;
                    for (const QVariant& value : reply.arguments())
                        values.push_back(value.toString());
                    answers[i] = values.join(u' ').toStdString();
                }
                ++answered;
                watcher->deleteLater();
            });
        }
        EXPECT_TRUE(Platform::runMainLoopUntil([&] { return answered == calls.size(); }));
        return answers;
    }

    // The texts of the history, newest first.
    std::vector<QString> historyTexts()
    {
        std::vector<QString> texts;
        const auto items = TolvanCore::ItemRepository().items(history());
        for (TolvanCore::Snippet* item : *items) {
            const auto plain = item->plainTextPasteboardItems();
            texts.push_back(plain.empty() ? QString() : plain.front().string().value_or(QString()));
        }
        return texts;
    }

    Testing::PrivateSessionBus privateBus;
};

// A script's burst: every call arrives before the program's loop turns.
// Calls that find the queue full are refused at once with the busy error;
// the others are answered in arrival order, and only they are stored.
TEST_F(AutomationOverTheBusTest, ABurstIsAnsweredInArrivalOrderAndCallsPastTheLimitAreRefusedAtOnce)
{
    ASSERT_FALSE(privateBus.address().isEmpty()) << "no dbus-daemon";
    QDBusConnection program = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-program"));
    QDBusConnection script = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-script"));
    ASSERT_TRUE(program.isConnected() && script.isConnected());
    withStore([&] {
        ApplicationBus bus(program, QString::fromLatin1(kProfile), [](const QString&) { }, [] { },
            AutomationCallQueue::Options { .maximumWaiting = 20 });
        ASSERT_EQ(bus.claim(), InstanceClaim::Claimed);

        constexpr int kCalls = 50;
        std::vector<int> answerOrder;
        std::vector<QString> answers(kCalls);
        for (int i = 0; i < kCalls; ++i) {
            auto* watcher = new QDBusPendingCallWatcher(script.asyncCall(addItem(QStringLiteral("call %1").arg(i))));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&, i, watcher] {
                answerOrder.push_back(i);
                const QDBusMessage reply = watcher->reply();
                answers[std::size_t(i)] = reply.type() == QDBusMessage::ErrorMessage
                    ? reply.errorName() + ": " + reply.errorMessage()
                    : QString::number(reply.arguments().value(0).toLongLong());
                watcher->deleteLater();
            });
        }
        // Every call is queued for the program's loop, which has not turned.
        ASSERT_TRUE(Platform::Testing::roundTrip(script, QString::fromLatin1(kProfile)));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return int(answerOrder.size()) == kCalls; }));

        // The refused at once, then the taken ones in the order they came.
        std::vector<int> expectedOrder(kCalls - 20);
        std::iota(expectedOrder.begin(), expectedOrder.end(), 20);
        for (int i = 0; i < 20; ++i)
            expectedOrder.push_back(i);
        EXPECT_EQ(answerOrder, expectedOrder);
        std::vector<QString> stored;
        for (int i = 0; i < kCalls; ++i) {
            SCOPED_TRACE(i);
            if (i < 20) {
                EXPECT_EQ(answers[std::size_t(i)], "4");
                stored.insert(stored.begin(), QStringLiteral("call %1").arg(i));
            } else {
                const QString& answer = answers[std::size_t(i)];
                EXPECT_TRUE(answer.startsWith(QString::fromLatin1(Bus::kBusyError) + ": Too many calls"))
                    << answer.toStdString();
            }
        }
        EXPECT_EQ(historyTexts(), stored);
    });
}

// Who may call: every call of both interfaces asks the one check. A caller
// of another user, or one whose user the bus cannot tell, is refused before
// anything is read, stored or opened; the user's own caller is answered.
TEST_F(AutomationOverTheBusTest, OnlyTheOwnUsersCallersAreAnsweredOnBothInterfaces)
{
    ASSERT_FALSE(privateBus.address().isEmpty()) << "no dbus-daemon";
    QDBusConnection program = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-program"));
    QDBusConnection script = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-script"));
    QDBusConnection stranger = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-stranger"));
    QDBusConnection unknown = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-unknown"));
    ASSERT_TRUE(program.isConnected() && script.isConnected() && stranger.isConnected() && unknown.isConnected());
    // The bus daemon would tell all four apart as this process's user; the
    // fake tells the stranger as another and has no answer for the unknown.
    const auto userOf = [&](const QString& caller) -> std::optional<uint> {
        if (caller == stranger.baseService())
            return ::getuid() + 1;
        if (caller == unknown.baseService())
            return std::nullopt;
        return ::getuid();
    };
    std::vector<QString> opened;
    int reopened = 0;
    withStore([&] {
        ApplicationBus bus(
            program, QString::fromLatin1(kProfile), [&](const QString& url) { opened.push_back(url); },
            [&] { ++reopened; }, {}, userOf);
        ASSERT_EQ(bus.claim(), InstanceClaim::Claimed);
        const QString historyList = QString::fromLatin1(TolvanCore::PasteboardHistory::kIdentifier);
        TolvanCore::ItemRepository().createItem({ TolvanCore::PasteboardItem::textItem("kept") }, history());
        const std::vector<QDBusMessage> calls {
            callOn(Bus::kApplicationInterface, "OpenURL", { QStringLiteral("tolvan://about") }),
            callOn(Bus::kApplicationInterface, "Reopen"),
            callOn(Bus::kAutomationInterface, "ListPinboards"),
            callOn(Bus::kAutomationInterface, "GetItemAtIndex", { historyList, qint64(0) }),
            callOn(Bus::kAutomationInterface, "GetLatestItem", { historyList, qint64(1) }),
            callOn(Bus::kAutomationInterface, "AddItem", { historyList, QStringLiteral("planted") }),
        };
        const std::string refusal = "org.freedesktop.DBus.Error.AccessDenied: Not the user of this Tolvan";
        for (const QDBusConnection* caller : { &stranger, &unknown }) {
            SCOPED_TRACE(caller->name().toStdString());
            EXPECT_EQ(answersTo(*caller, calls), std::vector<std::string>(calls.size(), refusal));
        }
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(reopened, 0);
        EXPECT_EQ(historyTexts(), std::vector<QString> { "kept" });

        const std::vector<std::string> answers = answersTo(script, calls);
        EXPECT_EQ(answers[0], "");
        EXPECT_EQ(answers[1], "");
        EXPECT_EQ(answers[2].find("org.freedesktop.DBus.Error"), std::string::npos) << answers[2];
        EXPECT_EQ(answers[3], "4 kept true");
        EXPECT_EQ(answers[4], "4 kept true");
        EXPECT_EQ(answers[5], "4");
        EXPECT_EQ(opened, std::vector<QString> { "tolvan://about" });
        EXPECT_EQ(reopened, 1);
        EXPECT_EQ(historyTexts(), (std::vector<QString> { "planted", "kept" }));
    });
}

// A bus string ends at its first NUL: a text that holds one is refused by
// both content calls, never sent cut, and stays stored; other texts are
// answered whole.
TEST_F(AutomationOverTheBusTest, ATextHoldingANulIsRefusedRatherThanSentCut)
{
    ASSERT_FALSE(privateBus.address().isEmpty()) << "no dbus-daemon";
    QDBusConnection program = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-program"));
    QDBusConnection script = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-script"));
    ASSERT_TRUE(program.isConnected() && script.isConnected());
    withStore([&] {
        ApplicationBus bus(program, QString::fromLatin1(kProfile), [](const QString&) { }, [] { });
        ASSERT_EQ(bus.claim(), InstanceClaim::Claimed);
        const QString historyList = QString::fromLatin1(TolvanCore::PasteboardHistory::kIdentifier);
        const QString withNul = QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after");
        TolvanCore::ItemRepository repository;
        repository.createItem({ TolvanCore::PasteboardItem::textItem("older text") }, history());
        repository.createItem({ TolvanCore::PasteboardItem::textItem(withNul) }, history());

        const std::string refusal = std::string(Bus::kTextHoldsNulError)
            + ": The item's text holds a NUL character, which a bus string cannot carry";
        EXPECT_EQ(answersTo(script,
                      {
                          callOn(Bus::kAutomationInterface, "GetItemAtIndex", { historyList, qint64(0) }),
                          callOn(Bus::kAutomationInterface, "GetLatestItem", { historyList, qint64(1) }),
                          callOn(Bus::kAutomationInterface, "GetItemAtIndex", { historyList, qint64(1) }),
                      }),
            (std::vector<std::string> { refusal, refusal, "4 older text true" }));
        EXPECT_EQ(historyTexts(), (std::vector<QString> { withNul, "older text" }));
    });
}

// What Qt warns of while it is installed, from any thread.
class QtMessages {
public:
    QtMessages()
    {
        {
            const std::lock_guard lock(s_mutex);
            s_said.clear();
        }
        m_previous = qInstallMessageHandler(&QtMessages::keep);
    }
    ~QtMessages() { qInstallMessageHandler(m_previous); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    static std::vector<std::string> said()
    {
        const std::lock_guard lock(s_mutex);
        return s_said;
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        const std::lock_guard lock(s_mutex);
        s_said.push_back(message.toStdString());
    }

    QtMessageHandler m_previous;
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_said;
};

// The bus library stops reading a connection while it holds more than 63 MiB
// of incoming messages and reads again once one is let go, on the thread
// that lets go. A first call of 66 MiB, from another user and from the
// user's own script: each caller is told apart although the program's
// connection has stopped reading, each call is answered (refused, and
// answered the failure code) and let go on the bus's thread, Qt says
// nothing, and the program still hears the next call.
TEST_F(AutomationOverTheBusTest, ACallPastTheBusLibrarysLimitLeavesTheProgramHearing)
{
    ASSERT_FALSE(privateBus.address().isEmpty()) << "no dbus-daemon";
    QDBusConnection program = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-program"));
    QDBusConnection queries = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-queries"));
    QDBusConnection stranger = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-stranger"));
    QDBusConnection script = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-script"));
    ASSERT_TRUE(program.isConnected() && queries.isConnected() && stranger.isConnected() && script.isConnected());
    // The daemon is asked about every caller, and its answer for the
    // stranger is taken for another user's.
    const auto userOf = [daemon = OwnUserCallers::askingOver(queries), strangerName = stranger.baseService()](
                            const QString& caller) -> std::optional<uint> {
        const std::optional<uint> user = daemon(caller);
        return caller == strangerName && user ? std::optional<uint>(*user + 1) : user;
    };
    withStore([&] {
        ApplicationBus bus(program, QString::fromLatin1(kProfile), [](const QString&) { }, [] { }, {}, userOf);
        ASSERT_EQ(bus.claim(), InstanceClaim::Claimed);
        const QtMessages messages;
        // An identifier no list has: the answer is the failure code, and
        // nothing is stored. Three bytes a character on the bus, two here.
        const QString pastTheLimit(22 * 1024 * 1024, QChar(0x4E00));
        const auto getItem = [](const QString& list) {
            return callOn(Bus::kAutomationInterface, "GetItemAtIndex", { list, qint64(0) });
        };
        const struct {
            const QDBusConnection& caller;
            std::string answer;
        } kCallers[] = {
            { stranger, "org.freedesktop.DBus.Error.AccessDenied: Not the user of this Tolvan" },
            { script, "5  false" },
        };
        for (const auto& [caller, answer] : kCallers) {
            SCOPED_TRACE(caller.name().toStdString());
            std::vector<QDBusMessage> large { getItem(pastTheLimit) };
            EXPECT_EQ(answersTo(caller, large), std::vector<std::string> { answer });
            large.clear();
            EXPECT_EQ(answersTo(script, { getItem(QStringLiteral("L")) }), std::vector<std::string> { "5  false" })
                << "the program no longer hears its calls";
        }
        EXPECT_EQ(messages.said(), std::vector<std::string> {});
    });
}

// Answers every GetItemAtIndex as `answer` makes it, as a running Tolvan
// would: a stand-in whose replies need no store behind them.
class CannedAnswers final : public QDBusVirtualObject {
public:
    explicit CannedAnswers(std::function<QDBusMessage(const QDBusMessage&)> answer)
        : m_answer(std::move(answer))
    {
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("GetItemAtIndex"))
            return false;
        connection.send(m_answer(message));
        return true;
    }

private:
    std::function<QDBusMessage(const QDBusMessage&)> m_answer;
};

// The command line as a script runs it: a reply past the 63 MiB the bus
// library holds for a connection before it stops reading is printed whole,
// let go on the bus's thread with no word from Qt; a text that holds a NUL
// is said to be one, and nothing is printed.
TEST_F(AutomationOverTheBusTest, TheCommandLinePrintsWholeTextsOrSaysWhyNot)
{
    ASSERT_FALSE(privateBus.address().isEmpty()) << "no dbus-daemon";
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    QString profile;
    {
        ScopedVariable variable("XDG_DATA_HOME", dataHome.path().toStdString());
        profile = Bus::currentProfileServiceName();
    }
    // Three bytes a character on the bus.
    const QString large(22 * 1024 * 1024, QChar(0x4E00));
    struct Row {
        const char* name;
        std::function<QDBusMessage(const QDBusMessage&)> answer;
        int status;
        QByteArray out;
        QByteArray err;
    };
    const Row rows[] = {
        { "past_the_limit",
            [&](const QDBusMessage& call) {
                return call.createReply({ QVariant::fromValue(qint64(4)), large, true });
            },
            0, large.toUtf8() + '\n', "" },
        { "with_a_nul",
            [](const QDBusMessage& call) {
                return call.createErrorReply(QString::fromLatin1(Bus::kTextHoldsNulError), QStringLiteral("a NUL"));
            },
            1, "",
            "tolvan: get-item: the item's text holds a NUL character, which the bus cannot carry; nothing was "
            "printed\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDBusConnection program = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("test-program"));
        ASSERT_TRUE(program.isConnected());
        CannedAnswers tolvan(row.answer);
        ASSERT_TRUE(program.registerVirtualObject(QString::fromLatin1(Bus::kObjectPath), &tolvan));
        ASSERT_TRUE(program.registerService(profile));
        QProcess commandLine;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", privateBus.address());
        environment.insert("XDG_DATA_HOME", dataHome.path());
        commandLine.setProcessEnvironment(environment);
        commandLine.start(QStringLiteral(TOLVAN_BINARY),
            { "get-item", QString::fromLatin1(TolvanCore::PasteboardHistory::kIdentifier), "0" });
        ASSERT_TRUE(Platform::runMainLoopUntil(
            [&] { return commandLine.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        EXPECT_EQ(commandLine.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(commandLine.exitCode(), row.status);
        const QByteArray out = commandLine.readAllStandardOutput();
        EXPECT_EQ(out.size(), row.out.size());
        EXPECT_TRUE(out == row.out) << "the text printed is not the whole reply";
        EXPECT_EQ(commandLine.readAllStandardError().toStdString(), row.err.toStdString());
        program.unregisterObject(QString::fromLatin1(Bus::kObjectPath));
        QDBusConnection::disconnectFromBus(QStringLiteral("test-program"));
    }
}

} // namespace
} // namespace Tolvan
