#pragma once

#include <TolvanApp/RegisteredDefaults.h>
#include <TolvanApp/Settings/SettingsEnvironment.h>

#include <TolvanAccessibilityAccess/AccessibilityService.h>

#include <Platform/ApplicationResolver.h>
#include <Platform/CurrentValueSubject.h>
#include <Platform/NotificationCenter.h>
#include <Platform/UserDefaultsImpl.h>

#include <ManualQueue.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace Tolvan::SettingsTesting {

// The autostart entry as a flag; a failing write changes nothing.
class FakeLoginItem final : public LoginItem {
public:
    bool isRegistered() const override { return registered; }
    Platform::Status setRegistered(bool value) override
    {
        writes.push_back(value);
        if (failWrites)
            return Platform::posixError(EACCES, "autostart folder not writable");
        registered = value;
        return {};
    }

    bool registered { false };
    bool failWrites { false };
    std::vector<bool> writes;
};

// A manager that refuses to enable unless told it can, as the do-nothing
// one does.
class FakeSyncManager final : public SyncManager {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override
    {
        enableCalls.push_back(value);
        enabled = value && canEnable;
    }
    void sync() override { ++syncCount; }
    SyncStatus status() const override { return currentStatus; }

    bool canEnable { true };
    bool enabled { false };
    SyncStatus currentStatus;
    std::vector<bool> enableCalls;
    int syncCount { 0 };
};

// Trust as the test sets it; the stream sends each change at once.
class FakeAccessibilityService final : public TolvanAccessibilityAccess::AccessibilityService {
public:
    bool isTrusted() const override { return trusted.value(); }
    Platform::Publisher<bool> trustStatusPublisher() const override { return trusted.publisher().removeDuplicates(); }
    bool isPostEventAccessDecided() const override { return true; }
    void requestAccess() override { }
    Platform::Status postCopyKeystroke() override { return {}; }
    Platform::Status postZorirKeystroke() override { return {}; }
    void postCopyKeystroke(TolvanAccessibilityAccess::KeystrokeTarget, TolvanAccessibilityAccess::KeystrokeCompletion) override { }
    void postZorirKeystroke(TolvanAccessibilityAccess::KeystrokeTarget, TolvanAccessibilityAccess::KeystrokeCompletion) override { }

    Platform::CurrentValueSubject<bool> trusted { true };
};

// A temp defaults file with the launch's registration done, private XDG
// applications folders (user, then system), manual main and scan queues,
// a private notification center, and fakes for the roles; records what
// the windows ask of the router and the repository.
class SettingsFixture : public testing::Test {
protected:
    SettingsFixture()
    {
        QDir().mkpath(userApplications());
        QDir().mkpath(systemApplications());
        m_defaults = reopenDefaults();
        environment.defaults = m_defaults;
        environment.loginItem = loginItem;
        environment.syncManager = syncManager;
        environment.accessibility = accessibility;
        environment.applications = std::make_shared<Platform::ApplicationResolver>(
            QStringList { userApplications(), systemApplications() }, QLocale::c());
        environment.presentAccessibilityAccess = [this] { ++accessPresentations; };
        environment.openURL = [this](const QUrl& url) { openedURLs.push_back(url); };
        environment.eraseHistory = [this] { ++erasures; };
        environment.mainQueue = &mainQueue;
        environment.scanQueue = &scanQueue;
        environment.notificationCenter = &notificationCenter;
        environment.makeHistorySlider = [](auto&, auto&, QWidget* parent) { return new QLabel(parent); };
        environment.currentHistoryCapacity = [] { return TolvanCore::HistoryCapacityItem { "Month", false }; };
    }

    QString userApplications() const { return m_root.filePath(QStringLiteral("data/applications")); }
    QString systemApplications() const { return m_root.filePath(QStringLiteral("usr/applications")); }
    QString defaultsPath() const { return m_root.filePath(QStringLiteral("config/defaults.json")); }
    bool defaultsFileExists() const { return QFileInfo::exists(defaultsPath()); }

    std::shared_ptr<Platform::UserDefaultsImpl> reopenDefaults() const
    {
        auto defaults = std::make_shared<Platform::UserDefaultsImpl>(std::filesystem::path(defaultsPath().toStdString()));
        registerDefaults(*defaults);
        return defaults;
    }

    static void writeDesktopFile(const QString& folder, const QString& id, const QByteArray& body)
    {
        QFile file(folder + u'/' + id + QStringLiteral(".desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Desktop Entry]\nType=Application\n" + body);
    }

    // Runs queued work until both queues are empty.
    void drainQueues()
    {
        while (scanQueue.drain() + mainQueue.drain() > 0) { }
    }

    QTemporaryDir m_root;
    std::shared_ptr<Platform::UserDefaultsImpl> m_defaults;
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeSyncManager> syncManager = std::make_shared<FakeSyncManager>();
    std::shared_ptr<FakeAccessibilityService> accessibility = std::make_shared<FakeAccessibilityService>();
    Platform::ManualQueue mainQueue { "main" };
    Platform::ManualQueue scanQueue { "scan" };
    Platform::NotificationCenter notificationCenter;
    SettingsEnvironment environment;
    int accessPresentations { 0 };
    int erasures { 0 };
    std::vector<QUrl> openedURLs;
};

} // namespace Tolvan::SettingsTesting
