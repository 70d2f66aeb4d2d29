#include <TolvanApp/ShareAction.h>

#include <TolvanCore/Snippet.h>

#include <Platform/MainThreadCheck.h>

#include <utility>

namespace Tolvan {

ShareAction::ShareAction(std::shared_ptr<SharingService> service)
    : m_service(std::move(service))
{
}

void ShareAction::perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()>)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (items.empty())
        return;
    m_snippet = items.front();
    m_service->perform(m_snippet->sharingItems());
}

} // namespace Tolvan
