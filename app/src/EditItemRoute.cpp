#include <TolvanApp/EditItemRoute.h>

#include <Platform/MainThreadCheck.h>

#include <utility>

namespace Tolvan {

PendingEditorRoute::PendingEditorRoute(std::shared_ptr<TolvanLogging::Logger> logger)
{
    if (logger)
        m_logger.setLogger(std::move(logger));
}

void PendingEditorRoute::editItem(TolvanCore::Snippet&)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_logger->info("An item was sent to the editor, which this build does not have yet");
}

} // namespace Tolvan
