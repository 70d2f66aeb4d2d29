/*
 * Builds the context menu of a tab, choosing the entries from the kind of list behind it. Rename
 * is offered for each list, deletion and a colour picker for a pinboard, and erasing for the
 * pasteboard history when it has items. Choices go to the view model, which the actions keep alive
 * through a shared pointer.
 */
#include <TolvanApp/Tabs/TabBarCellMenu.h>

#include <TolvanApp/Tabs/ColorPicker.h>
#include <TolvanApp/Tabs/TabBarViewModel.h>

#include <TolvanCore/ConfirmationInfo.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>

#include <TolvanLocalization/Ellipsis.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanUI/MenuBuilder.h>

#include <Platform/MainThreadCheck.h>

#include <QPointer>

namespace Tolvan {

using TolvanLocalization::Ellipsis;
using TolvanLocalization::withEllipsis;

TabBarCellMenu::TabBarCellMenu(TolvanCore::SnippetList& list, std::shared_ptr<TabBarViewModel> viewModel,
    Present present, QWidget* parent)
    : QMenu(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!present)
        present = [](const TolvanCore::ConfirmationInfo& info) { info.present(); };
    TolvanUI::MenuBuilder builder(*this);
    // The actions hold this plain pointer, so the list has to outlive the menu.
    TolvanCore::SnippetList* listPointer = &list;

    builder.addingItem(Localized::General::Action::rename(),
        [viewModel, listPointer] { viewModel->beginEditingListSubject.send(listPointer); });

    if (auto* pinboard = dynamic_cast<TolvanCore::Pinboard*>(&list)) {
        // Settled when the menu is built: an empty pinboard gets no ellipsis on its delete entry.
        const Ellipsis asks = pinboard->isEmpty() ? Ellipsis::No : Ellipsis::Yes;
        // The question is a modal window; it waits until this menu, which
        // goes once it closes, has finished with the choice.
        builder.addingItem(withEllipsis(Localized::General::Action::delete_(), asks),
            TolvanUI::afterMenuCloses([viewModel, pinboard, present] { viewModel->deletePinboard(*pinboard, present); }));
        builder.addingSeparator();
        const QPointer<TabBarCellMenu> menu(this);
        m_colorPicker = new ColorPicker(TolvanCore::Pinboard::palette(), pinboard->color(),
            [viewModel, pinboard, menu](const QColor& color) {
                viewModel->updatePinboard(color, *pinboard);
                // The update may lead to the menu being deleted, hence the guarded pointer.
                if (menu)
                    menu->close();
            });
        builder.addingView(m_colorPicker);
        return;
    }
    // Compared by address, so only the view model's own history object qualifies; another list
    // that is not a pinboard gets rename alone.
    if (&list == &viewModel->pasteboardHistory() && !list.isEmpty()) {
        builder.addingItem(withEllipsis(Localized::General::Action::eraseHistory(), Ellipsis::Yes),
            TolvanUI::afterMenuCloses([viewModel, present] { viewModel->eraseHistory(present); }));
    }
}

} // namespace Tolvan
