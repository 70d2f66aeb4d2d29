#pragma once

#include "SettingsFakes.h"

#include <TolvanApp/RegisteredDefaults.h>
#include <TolvanApp/Settings/SettingsEnvironment.h>

#include <Platform/ApplicationResolver.h>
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

#include <memory>
#include <vector>

namespace Tolvan::SettingsTesting {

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
        environment.globalShortcuts = globalShortcuts;
        environment.applications = std::make_shared<Platform::ApplicationResolver>(
            QStringList { userApplications(), systemApplications() }, QLocale::c());
        environment.recordedApplications = [this] { return recordedApplications; };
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
    // Both look at the file: what the window's store has not written yet is
    // written first.
    bool defaultsFileExists() const
    {
        if (m_defaults)
            m_defaults->synchronize();
        return QFileInfo::exists(defaultsPath());
    }

    std::shared_ptr<Platform::UserDefaultsImpl> reopenDefaults() const
    {
        if (m_defaults)
            m_defaults->synchronize();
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
    std::shared_ptr<FakeGlobalShortcutMonitor> globalShortcuts = std::make_shared<FakeGlobalShortcutMonitor>();
    Platform::ManualQueue mainQueue { "main" };
    Platform::ManualQueue scanQueue { "scan" };
    Platform::NotificationCenter notificationCenter;
    SettingsEnvironment environment;
    // What the store says the history's items were copied from.
    std::vector<ExcludableApplication> recordedApplications;
    int accessPresentations { 0 };
    int erasures { 0 };
    std::vector<QUrl> openedURLs;
};

} // namespace Tolvan::SettingsTesting
