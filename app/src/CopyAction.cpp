#include <TolvanApp/CopyAction.h>

#include <TolvanCore/PasteboardHistoryManager.h>

#include <TolvanLocalization/LocalizedString.h>

#include <Platform/MainThreadCheck.h>

#include <utility>

namespace Tolvan {

namespace {

QString copiedTitle()
{
    return TolvanLocalization::localizedString(TolvanLocalization::kTableName, "general.copied", {}, "Copied");
}

} // namespace

CopyAction::CopyAction(TolvanCore::RestoreOptions options)
    : m_options(options)
{
}

CopyAction::~CopyAction() = default;

TolvanCore::PasteboardHistoryManager& CopyAction::pasteboardHistoryManager() { return **m_pasteboardHistoryManager; }

TolvanUI::OSDService& CopyAction::osdService() { return **m_osdService; }

Platform::Status CopyAction::restore(const std::vector<TolvanCore::Snippet*>& items)
{
    return pasteboardHistoryManager().restoreItems(items, options());
}

void CopyAction::showCopied() { osdService().show("checkmark", copiedTitle(), std::nullopt, {}); }

void CopyAction::perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!restore(items))
        return;
    showCopied();
    if (completion)
        completion();
}

} // namespace Tolvan
