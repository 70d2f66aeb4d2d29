#pragma once

#include <TolvanApp/ApplicationActivation.h>
#include <TolvanApp/DIRegistrations.h>

#include <TolvanCore/ItemCollectionViewModel.h>

#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>
#include <TolvanRouting/Router.h>
#include <TolvanUI/OSDService.h>

#include <Platform/Publisher.h>
#include <Platform/UserDefaults.h>
#include <Platform/WorkspaceOpener.h>

#include <memory>
#include <variant>
#include <vector>

namespace Tolvan {

// The model behind one item list of the panel (the history, one pinboard or
// one search). On top of the core list it gives the user feedback ("Copied",
// a beep when there is nothing to act on), closes the panel by handing the
// focus back to the window the user works in, pastes there ("zorir"), opens
// links and files through the allow-list and asks for the editor.
//
// Main thread only. Services resolve on first read and are kept. The paste
// is asynchronous: it goes on after the window manager has answered, and a
// model gone by then only leaves the items on the clipboard. A paste that
// could not be typed into the window shows "Copied" instead, since the
// items are on the clipboard all the same.
class ItemCollectionViewModel : public TolvanCore::ItemCollectionViewModel {
public:
    // `defaults` holds the zorir settings (the process's standard defaults
    // when null); `itemRouter` takes the editor requests (the application's
    // router when null, resolved then).
    explicit ItemCollectionViewModel(TolvanCore::ItemCollectionContext context,
        std::shared_ptr<Platform::UserDefaults> defaults = nullptr,
        std::shared_ptr<TolvanCore::ItemCollectionViewModelRouter> itemRouter = nullptr);
    ~ItemCollectionViewModel() override;

    TolvanAccessibilityAccess::AccessibilityService& accessibilityService();
    TolvanUI::OSDService& osdService();
    AppRouter& appRouter();

    // Writes the items; shows "Copied" and closes the panel, or beeps when
    // there is nothing to write. The answer is the core copy's.
    bool copyItems(const std::vector<TolvanCore::Snippet*>& items, TolvanCore::RestoreOptions options) override;
    // Pastes the items into the window the user works in, or, as the
    // settings and the user's answer say, copies them or asks for access.
    void zorirItems(const std::vector<TolvanCore::Snippet*>& items, TolvanCore::RestoreOptions options);
    // The copy a zorir falls back to: "Copied" with the offer to turn direct
    // zorir on.
    void copyItemsOfferingDirectZorir(const std::vector<TolvanCore::Snippet*>& items,
        TolvanCore::RestoreOptions options);
    // Opens the links and files among the items, in order; beeps when there
    // are none or every one was refused.
    void openItems(const std::vector<TolvanCore::Snippet*>& items);
    // Asks for the editor of each text item; beeps when there is none.
    void editItems(const std::vector<TolvanCore::Snippet*>& items);

    // One value for each item the history manager adds to the history, while
    // this model lives and shows the history.
    Platform::Publisher<std::monostate> itemCreatedPublisher() const;

private:
    void showCopied();

    TolvanLogging::InjectedLogger m_logger { "ItemCollectionViewModel" };
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    TolvanDI::Injected<std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService>> m_accessibilityService {
        TolvanAccessibilityAccess::accessibilityService
    };
    TolvanDI::Injected<std::shared_ptr<TolvanUI::OSDService>> m_osdService { Tolvan::osdService };
    TolvanDI::Injected<std::shared_ptr<AppRouter>> m_router { Tolvan::router };
    TolvanDI::Injected<std::shared_ptr<ApplicationActivation>> m_activation { Tolvan::applicationActivation };
    TolvanDI::Injected<std::shared_ptr<Platform::WorkspaceOpener>> m_opener { Tolvan::workspaceOpener };
    TolvanDI::Injected<std::shared_ptr<TolvanAccessibilityAccess::AccessibilityAccessPresenter>> m_presenter {
        Tolvan::accessibilityAccessPresenter
    };
    // Lives exactly as long as this model: the publisher and pending pastes
    // hold it weakly.
    std::shared_ptr<ItemCollectionViewModel*> m_lifetime;
};

} // namespace Tolvan
