#pragma once

#include <TolvanApp/Settings/SettingsRoles.h>

#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanCore/SyncManager.h>

#include <TolvanShortcut/GlobalShortcutMonitor.h>

#include <Platform/CurrentValueSubject.h>
#include <Platform/HotKeyCenter.h>
#include <Platform/PassthroughSubject.h>

#include <cerrno>
#include <map>
#include <vector>

// Fakes of the roles the settings window uses, for its tests and its
// gallery. Main thread only.
namespace Tolvan::SettingsTesting {

// The autostart entry as a flag; a failing write changes nothing.
class FakeLoginItem final : public LoginItemRegistration {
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
class FakeSyncManager final : public TolvanCore::SyncManager {
public:
    bool isEnabled() const override { return enabled; }
    void setEnabled(bool value) override
    {
        enableCalls.push_back(value);
        enabled = value && canEnable;
    }
    void sync(Completion completion = {}) override
    {
        ++syncCount;
        if (completion)
            completion({});
    }
    TolvanCore::SyncManager::Status status() const override { return currentStatus; }

    bool canEnable { true };
    bool enabled { false };
    TolvanCore::SyncManager::Status currentStatus { TolvanCore::SyncManager::Status::Disabled {} };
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

// Registers nothing; the desktop refuses what the test says, by identity.
class FakeGlobalShortcutMonitor final : public TolvanShortcut::GlobalShortcutMonitor {
public:
    using Shortcut = TolvanShortcut::Shortcut;

    using TolvanShortcut::GlobalShortcutMonitor::registerShortcut;
    Platform::Status registerShortcut(const Shortcut&, std::function<void()>, TypeAhead) override { return {}; }
    void releaseTypeAhead() override { }
    void passTypeAheadTo(QWindow&) override { }
    void unregister(const Shortcut&) override { }
    std::optional<Platform::Error> refusal(const Shortcut& shortcut) const override
    {
        const auto found = m_refusals.find(identity(shortcut));
        if (found == m_refusals.end())
            return std::nullopt;
        return found->second;
    }
    Platform::Publisher<Shortcut> refusalChanges() const override { return m_changes.publisher(); }
    bool isBoundByDesktop() const override { return isDesktop; }
    std::optional<QString> desktopTrigger(const Shortcut& shortcut) const override
    {
        const auto found = m_triggers.find(identity(shortcut));
        if (found == m_triggers.end())
            return std::nullopt;
        return found->second;
    }
    bool canConfigureInDesktop() const override { return hasDesktopDialog; }
    void configureInDesktop() override { ++desktopDialogs; }

    // The desktop binds the keys (its portal), with or without a dialog of
    // its own; what it bound, by identity.
    bool isDesktop { false };
    bool hasDesktopDialog { false };
    int desktopDialogs { 0 };
    void setDesktopTrigger(const Shortcut& shortcut, std::optional<QString> trigger)
    {
        if (trigger)
            m_triggers.insert_or_assign(identity(shortcut), *trigger);
        else
            m_triggers.erase(identity(shortcut));
        m_changes.send(shortcut);
    }

    // Refused for the reason given, or working again without one.
    void setRefusal(const Shortcut& shortcut, std::optional<Platform::Error> error)
    {
        if (error)
            m_refusals.insert_or_assign(identity(shortcut), *error);
        else
            m_refusals.erase(identity(shortcut));
        m_changes.send(shortcut);
    }
    static Platform::Error taken() { return { Platform::HotKeyErrorCode::Taken, "held elsewhere" }; }

private:
    static std::pair<std::int64_t, std::uint64_t> identity(const Shortcut& shortcut)
    {
        return { shortcut.keyCode, shortcut.internalModifiers & Platform::HotKey::kIdentityMask };
    }

    std::map<std::pair<std::int64_t, std::uint64_t>, Platform::Error> m_refusals;
    std::map<std::pair<std::int64_t, std::uint64_t>, QString> m_triggers;
    Platform::PassthroughSubject<Shortcut> m_changes;
};

} // namespace Tolvan::SettingsTesting
