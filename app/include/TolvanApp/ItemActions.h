#pragma once

#include <TolvanApp/DIRegistrations.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/RestoreOptions.h>

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>
#include <TolvanRouting/Router.h>
#include <TolvanUI/DIRegistrations.h>
#include <TolvanUI/OSDService.h>

#include <Platform/Result.h>
#include <Platform/Scheduler.h>
#include <Platform/UserDefaults.h>

#include <QIcon>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace TolvanCore {
class PasteboardHistoryManager;
class Snippet;
} // namespace TolvanCore

namespace Tolvan {

// One thing done to a list of items, in the order given.
class SnippetAction {
public:
    virtual ~SnippetAction() = default;
    virtual void perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()> completion) = 0;
};

// Writes items back to the clipboard with its restore options, and shows
// "Copied" once they are there. The base of DirectZorirAction.
//
// Main thread only. Services resolve on first read and are kept. A write
// that did not reach the clipboard shows nothing and runs no completion (the
// history manager logs why).
class CopyAction : public SnippetAction {
public:
    explicit CopyAction(TolvanCore::RestoreOptions options);
    ~CopyAction() override;
    CopyAction(const CopyAction&) = delete;
    CopyAction& operator=(const CopyAction&) = delete;

    virtual TolvanCore::RestoreOptions options() const { return m_options; }
    virtual void setOptions(TolvanCore::RestoreOptions options) { m_options = options; }
    virtual TolvanCore::PasteboardHistoryManager& pasteboardHistoryManager();
    virtual TolvanUI::OSDService& osdService();

    void perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()> completion) override;

protected:
    // The write-back through the history manager, so the items are not
    // captured again.
    Platform::Status restore(const std::vector<TolvanCore::Snippet*>& items);

    TolvanLogging::InjectedLogger m_logger { "ItemActions" };

private:
    TolvanCore::RestoreOptions m_options;
    TolvanDI::Injected<std::shared_ptr<TolvanCore::PasteboardHistoryManager>> m_pasteboardHistoryManager {
        TolvanCore::pasteboardHistoryManager
    };
    TolvanDI::Injected<std::shared_ptr<TolvanUI::OSDService>> m_osdService { Tolvan::osdService };
};

// Pastes items into the window the user works in without taking the focus
// from it (the stack panel never holds it): 0.15 s after perform, writes the
// items, posts the zorir keystroke to the window in front, then runs the
// completion. Without the right to post keys it asks the user through the
// shared access screens instead and copies at most. It neither reads the
// direct-zorir setting nor deactivates anything: its caller decides both.
//
// Main thread only. The scheduled step holds the action until it has run
// (share it through shared_ptr). A write that did not reach the clipboard
// posts no keystroke; a keystroke that could not be posted is logged; the
// completion runs in both cases, since the caller only waits for the step to
// be over. The scheduler must outlive the action's scheduled step.
class DirectZorirAction final
    : public CopyAction
    , public std::enable_shared_from_this<DirectZorirAction> {
public:
    static constexpr Platform::Duration kDelay { 0.15 };

    // `defaults` holds the direct-zorir setting the do-not-ask answer turns off.
    static std::shared_ptr<DirectZorirAction> make(TolvanCore::RestoreOptions options,
        std::shared_ptr<Platform::UserDefaults> defaults, Platform::Scheduler& scheduler = Platform::Scheduler::main());

    TolvanAccessibilityAccess::AccessibilityService& accessibilityService();
    TolvanRouting::Router& router();

    void perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()> completion) override;

private:
    DirectZorirAction(TolvanCore::RestoreOptions options, std::shared_ptr<Platform::UserDefaults> defaults,
        Platform::Scheduler& scheduler);

    void zorir(int step, const std::vector<TolvanCore::Snippet*>& items, const std::function<void()>& completion);

    std::shared_ptr<Platform::UserDefaults> m_defaults;
    Platform::Scheduler& m_scheduler;
    // The scheduled steps not yet run, by number; each step drops its own.
    std::map<int, std::unique_ptr<Platform::TimerHandle>> m_steps;
    int m_nextStep { 0 };
    TolvanDI::Injected<std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService>> m_accessibilityService {
        TolvanAccessibilityAccess::accessibilityService
    };
    TolvanDI::Injected<std::shared_ptr<TolvanRouting::Router>> m_router { Tolvan::router };
    TolvanDI::Injected<std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter>> m_presenter {
        Tolvan::accessibilityAccessPresenter
    };
};

// A way to hand content to another program (the item menu's Share entries).
// Main thread only.
class SharingService {
public:
    virtual ~SharingService() = default;
    virtual QString title() const = 0;
    virtual QIcon icon() const = 0;
    // `items` are QString, QUrl or QImage values, as Snippet::sharingItems gives them.
    virtual void perform(const std::vector<QVariant>& items) = 0;
};

// Hands the first of the items to one sharing service. There is no share
// animation here, so the action answers no questions about one and is done
// once perform returns.
//
// Main thread only. Keeps the item it shares only as a pointer: the item
// must live while perform runs.
class ShareAction final : public SnippetAction {
public:
    explicit ShareAction(std::shared_ptr<SharingService> service);

    const std::shared_ptr<SharingService>& service() const { return m_service; }
    TolvanCore::Snippet* snippet() const { return m_snippet; }

    // Nothing for no items; the completion is not used.
    void perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()> completion = {}) override;

private:
    const std::shared_ptr<SharingService> m_service;
    TolvanCore::Snippet* m_snippet { nullptr };
};

} // namespace Tolvan
