#include <TolvanApp/AppRouter.h>

#include <Platform/MainThreadCheck.h>

#include <utility>

namespace Tolvan {

AppRouter::AppRouter(std::shared_ptr<TolvanRouting::Transition> rootTransition, std::shared_ptr<EditItemRoute> editor)
    : TolvanRouting::Router(std::move(rootTransition))
    , m_editor(std::move(editor))
{
}

void AppRouter::editItem(TolvanCore::Snippet& item)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_editor->editItem(item);
}

} // namespace Tolvan
