#pragma once

#include <TolvanApp/DIRegistrations.h>
#include <TolvanApp/SnippetAction.h>

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/RestoreOptions.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>
#include <TolvanUI/OSDService.h>

#include <Platform/Result.h>

#include <functional>
#include <memory>
#include <vector>

namespace TolvanCore {
class PasteboardHistoryManager;
} // namespace TolvanCore

namespace Tolvan {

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
    // The "Copied" display.
    void showCopied();

    TolvanLogging::InjectedLogger m_logger { "ItemActions" };

private:
    TolvanCore::RestoreOptions m_options;
    TolvanDI::Injected<std::shared_ptr<TolvanCore::PasteboardHistoryManager>> m_pasteboardHistoryManager {
        TolvanCore::pasteboardHistoryManager
    };
    TolvanDI::Injected<std::shared_ptr<TolvanUI::OSDService>> m_osdService { Tolvan::osdService };
};

} // namespace Tolvan
