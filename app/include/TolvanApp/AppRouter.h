#pragma once

#include <TolvanApp/EditItemRoute.h>

#include <TolvanCore/ItemCollectionViewModel.h>

#include <TolvanRouting/Router.h>

#include <memory>

namespace Tolvan {

// The application's one router: it shows routes from its root view
// controller, and it takes the screens' route requests. The editor request
// comes both as the editor route and as the item list's router request, and
// both go to the one editor route it was made with.
//
// Main thread only, like every router. Holds its editor route for its life.
class AppRouter final
    : public TolvanRouting::Router
    , public EditItemRoute
    , public TolvanCore::ItemCollectionViewModelRouter {
public:
    AppRouter(std::shared_ptr<TolvanRouting::Transition> rootTransition, std::shared_ptr<EditItemRoute> editor);

    // EditItemRoute and ItemCollectionViewModelRouter
    void editItem(TolvanCore::Snippet& item) override;

private:
    std::shared_ptr<EditItemRoute> m_editor;
};

} // namespace Tolvan
