#pragma once

#include <TolvanApp/Shell/AppCoordinator.h>

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAnalytics/Analytics.h>

#include <Platform/Published.h>
#include <Platform/Publishers.h>

#include <QWindow>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan::ShellTesting {

// What the fakes were asked, in order, as short words.
using EventLog = std::vector<std::string>;

inline std::string describe(const TolvanShortcut::Shortcut& shortcut)
{
    return std::to_string(shortcut.keyCode) + "/" + std::to_string(shortcut.internalModifiers);
}

// Keeps the registered shortcuts with their actions and notes each call;
// refuses the shortcuts another program is said to hold, as taken.
class RecordingShortcutMonitor final : public TolvanShortcut::GlobalShortcutMonitor {
public:
    explicit RecordingShortcutMonitor(EventLog& log)
        : m_log(log)
    {
    }
    using TolvanShortcut::GlobalShortcutMonitor::registerShortcut;
    Platform::Status registerShortcut(const TolvanShortcut::Shortcut& shortcut, std::function<void()> action,
        TypeAhead typeAhead) override
    {
        m_log.push_back("register " + describe(shortcut));
        if (heldElsewhere.contains(describe(shortcut))) {
            refused.insert(describe(shortcut));
            return Platform::Error { Platform::HotKeyErrorCode::Taken, "held elsewhere" };
        }
        refused.erase(describe(shortcut));
        actions[describe(shortcut)] = std::move(action);
        typeAheads[describe(shortcut)] = typeAhead;
        return {};
    }
    void releaseTypeAhead() override { ++typeAheadReleases; }
    void passTypeAheadTo(QWindow& window) override { typeAheadWindows.push_back(&window); }
    void unregister(const TolvanShortcut::Shortcut& shortcut) override
    {
        m_log.push_back("unregister " + describe(shortcut));
        actions.erase(describe(shortcut));
        refused.erase(describe(shortcut));
    }
    std::optional<Platform::Error> refusal(const TolvanShortcut::Shortcut& shortcut) const override
    {
        if (!refused.contains(describe(shortcut)))
            return std::nullopt;
        return Platform::Error { Platform::HotKeyErrorCode::Taken, "held elsewhere" };
    }
    Platform::Publisher<TolvanShortcut::Shortcut> refusalChanges() const override { return {}; }
    bool press(const TolvanShortcut::Shortcut& shortcut)
    {
        const auto found = actions.find(describe(shortcut));
        if (found == actions.end())
            return false;
        found->second();
        return true;
    }
    std::map<std::string, std::function<void()>> actions;
    // By describe(): what another program holds, and what was refused.
    std::set<std::string> heldElsewhere;
    std::set<std::string> refused;
    std::map<std::string, TypeAhead> typeAheads;
    int typeAheadReleases { 0 };
    std::vector<QWindow*> typeAheadWindows;

private:
    EventLog& m_log;
};

class RecordingAnalytics final : public TolvanAnalytics::Analytics {
public:
    explicit RecordingAnalytics(EventLog& log)
        : m_log(log)
    {
    }
    void setUserID(const std::string&) override { }
    void setUserProperties(const TolvanAnalytics::AnalyticsProperties&) override { }
    void log(const TolvanAnalytics::AnalyticsEvent& event) override
    {
        std::string entry = "event " + event.name;
        for (const auto& [key, value] : event.properties) {
            entry += " " + key;
            if (value && std::holds_alternative<std::string>(value->variant()))
                entry += "=" + std::get<std::string>(value->variant());
        }
        m_log.push_back(entry);
    }

private:
    EventLog& m_log;
};

// Trust as the test sets it; keystrokes are noted, never posted.
class ScriptedAccessibility final : public TolvanAccessibilityAccess::AccessibilityService {
public:
    explicit ScriptedAccessibility(EventLog& log)
        : m_log(log)
    {
    }
    bool isTrusted() const override { return trusted; }
    Platform::Publisher<bool> trustStatusPublisher() const override { return Platform::Just(trusted); }
    bool isPostEventAccessDecided() const override { return true; }
    void requestAccess() override { }
    Platform::Status postCopyKeystroke() override { return note("copy keystroke"); }
    Platform::Status postZorirKeystroke() override { return note("zorir keystroke"); }
    void postCopyKeystroke(TolvanAccessibilityAccess::KeystrokeTarget target,
        TolvanAccessibilityAccess::KeystrokeCompletion completion) override
    {
        completion(note(target.isTerminalEmulator ? "copy keystroke (terminal)" : "copy keystroke"));
    }
    void postZorirKeystroke(TolvanAccessibilityAccess::KeystrokeTarget,
        TolvanAccessibilityAccess::KeystrokeCompletion completion) override
    {
        completion(note("zorir keystroke"));
    }
    bool trusted { true };

private:
    Platform::Status note(std::string entry)
    {
        m_log.push_back(std::move(entry));
        return {};
    }
    EventLog& m_log;
};

class LoggingAccessPresenter final : public TolvanAccessibilityAccess::AccessibilityAccessPresenter {
public:
    explicit LoggingAccessPresenter(EventLog& log)
        : m_log(log)
    {
    }
    TolvanAccessibilityAccess::ZorirToOtherAppsResult presentZorirToOtherApps() override
    {
        m_log.push_back("zorir-to-other-apps screen");
        return TolvanAccessibilityAccess::ZorirToOtherAppsResult::copyToClipboard(false);
    }
    TolvanAccessibilityAccess::EnableAccessibilityAccessResult presentEnableAccessibilityAccess() override
    {
        m_log.push_back("access screen");
        return {};
    }

private:
    EventLog& m_log;
};

// A panel whose visibility follows show and close at once.
class FakeMainPanel final : public MainPanelControl {
public:
    explicit FakeMainPanel(EventLog& log)
        : m_log(log)
    {
    }
    void showWindow() override
    {
        m_log.push_back("panel show");
        m_visible = true;
    }
    void close() override
    {
        m_log.push_back("panel close");
        m_visible = false;
    }
    bool isVisible() const override { return m_visible; }
    bool hasKeyboard() const override { return m_visible && keyboard; }
    QWindow* nativeWindow() const override { return &m_window; }
    // While shown, whether the window manager names the panel active: not
    // yet after a show, or another window took the keyboard.
    bool keyboard { false };

private:
    EventLog& m_log;
    bool m_visible { false };
    // Never shown: it stands for the panel's window.
    mutable QWindow m_window;
};

class FakeStackPanel final : public StackPanelControl {
public:
    explicit FakeStackPanel(EventLog& log)
        : m_log(log)
    {
    }
    void show(std::function<void()> onClosed) override
    {
        m_log.push_back("stack show");
        m_visible = true;
        m_onClosed = std::move(onClosed);
    }
    bool isVisible() const override { return m_visible; }
    void close() override
    {
        m_log.push_back("stack close");
        m_visible = false;
        if (auto onClosed = std::exchange(m_onClosed, {}))
            onClosed();
    }

private:
    EventLog& m_log;
    bool m_visible { false };
    std::function<void()> m_onClosed;
};

} // namespace Tolvan::ShellTesting
