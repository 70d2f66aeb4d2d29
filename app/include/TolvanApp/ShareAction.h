#pragma once

#include <TolvanApp/SharingService.h>
#include <TolvanApp/SnippetAction.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tolvan {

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
