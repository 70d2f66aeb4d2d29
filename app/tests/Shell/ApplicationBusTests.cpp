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

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>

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
    }

    static QDBusMessage addItem(const QString& text)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kProfile),
            QString::fromLatin1(Bus::kObjectPath), QString::fromLatin1(Bus::kAutomationInterface),
            QStringLiteral("AddItem"));
        call << QString::fromLatin1(TolvanCore::PasteboardHistory::kIdentifier) << text;
        return call;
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

} // namespace
} // namespace Tolvan
