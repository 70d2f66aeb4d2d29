#include <TolvanApp/ItemList/ItemCollectionViewCellMenu.h>

#include <TolvanApp/ItemCollectionViewModel.h>
#include <TolvanApp/SettingsKeys.h>
#include <TolvanApp/ShareAction.h>

#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/Snippet.h>

#include <TolvanLocalization/Localized.h>

#include <TolvanUI/CircleImage.h>
#include <TolvanUI/MenuBuilder.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/ModifierBits.h>
#include <Platform/Symbols.h>

#include <QGuiApplication>
#include <QMenu>
#include <QPalette>

#include <algorithm>

namespace Tolvan {

namespace {

using TolvanCore::Snippet;
using TolvanUI::MenuBuilder;
using TolvanUI::MenuItemOptions;
using TolvanUI::MenuItemState;
namespace Action = Localized::General::Action;

constexpr std::uint64_t kCommand = Platform::ModifierBit::kCommand;
constexpr std::uint64_t kShift = Platform::ModifierBit::kShift;
constexpr double kCircleSide = 13;
constexpr double kCircleLineWidth = 2;

QIcon warningImage(ItemCollectionViewModel& viewModel)
{
    if (viewModel.accessibilityService().isTrusted())
        return {};
    const QColor tint = QGuiApplication::palette().color(QPalette::WindowText);
    const std::optional<QImage> symbol = Platform::symbolImage(QStringLiteral("exclamationmark.triangle"), 16, tint, 2);
    return symbol ? QIcon(QPixmap::fromImage(*symbol)) : QIcon();
}

QString zorirTitle(ItemCollectionViewModel& viewModel)
{
    const std::optional<Platform::RunningApplication> application
        = viewModel.applicationActivation().rememberedApplication();
    if (application && !application->localizedName.isEmpty())
        return Action::zorirTo(application->localizedName);
    return Action::zorirTo(Localized::General::currentApp().toLower());
}

// The colour one tenth of the way to black.
QColor shadow(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return QColor::fromRgbF(rgb.redF() * 0.9f, rgb.greenF() * 0.9f, rgb.blueF() * 0.9f, rgb.alphaF());
}

QIcon pinboardCircle(const TolvanCore::Pinboard& pinboard)
{
    const QColor fill = pinboard.color();
    return QIcon(QPixmap::fromImage(
        TolvanUI::circleImage(fill, shadow(fill), QSizeF(kCircleSide, kCircleSide), kCircleLineWidth, 2.0)));
}

MenuItemState pinState(const std::vector<Snippet*>& items, const TolvanCore::Pinboard& pinboard)
{
    const auto inPinboard = [&](Snippet* item) { return item->pinboard() == &pinboard; };
    const auto count = std::count_if(items.begin(), items.end(), inPinboard);
    if (count == 0)
        return MenuItemState::Off;
    return count == static_cast<std::ptrdiff_t>(items.size()) ? MenuItemState::On : MenuItemState::Mixed;
}

void fillPinMenu(MenuBuilder pin, const std::shared_ptr<ItemCollectionViewModel>& viewModel,
    const std::vector<Snippet*>& selected)
{
    auto pinboards = viewModel->pinboards();
    for (std::int64_t index = 0; index < pinboards->numberOfElements(); ++index) {
        TolvanCore::Pinboard* pinboard = pinboards->elementAtIndex(index);
        pin = pin.addingItem(pinboard->name(),
            [viewModel, selected, pinboard] { viewModel->addItemsToList(selected, *pinboard); },
            { .image = pinboardCircle(*pinboard), .state = pinState(selected, *pinboard) });
    }
    pin = pin.addingSeparator();
    pin = pin.addingItem(Action::createPinboard() + QStringLiteral("..."), [viewModel, selected] {
        TolvanCore::Pinboard* created = viewModel->listRepository().createPinboard(
            Localized::General::untitled(), TolvanCore::Pinboard::randomColor());
        if (created)
            viewModel->addItemsToList(selected, *created);
    });
    const bool anyPinned = std::any_of(selected.begin(), selected.end(), [](Snippet* item) { return item->pinboard(); });
    if (viewModel->context().kind() == TolvanCore::ItemCollectionContext::Kind::history && anyPinned)
        pin.addingItem(Action::unpin(), [viewModel, selected] { viewModel->unpinItems(selected); });
}

} // namespace

QMenu* makeItemCollectionViewCellMenu(Snippet& item, std::shared_ptr<ItemCollectionViewModel> viewModel,
    ItemMenuCallbacks callbacks, const std::vector<std::shared_ptr<SharingService>>& sharingServices)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* menu = new QMenu();
    MenuBuilder builder(*menu);
    const QIcon warning = warningImage(*viewModel);
    const auto selectedItems = callbacks.selectedItems;
    const auto selection = [selectedItems] { return selectedItems ? selectedItems() : std::vector<Snippet*> {}; };

    const bool opens = dynamic_cast<TolvanCore::LinkSnippet*>(&item) || dynamic_cast<TolvanCore::FileSnippet*>(&item);
    if (opens) {
        builder = builder.addingItem(Action::open(), [viewModel, selection] { viewModel->openItems(selection()); },
                             { .image = warning, .keyEquivalent = QStringLiteral("o"), .modifierMask = kCommand })
                      .addingSeparator();
    }
    const bool alwaysPlainText = Settings::read(*viewModel->defaults(), Settings::alwaysZorirAsPlainText());
    const TolvanCore::RestoreOptions zorirOptions(alwaysPlainText ? 1 : 0);
    // Without accessibility access a zorir asks first, in a modal window;
    // this menu is deleted once it hides, so the zorir waits for it to go.
    builder = builder.addingItem(zorirTitle(*viewModel),
        TolvanUI::afterMenuCloses(
            [viewModel, selection, zorirOptions] { viewModel->zorirItems(selection(), zorirOptions); }),
        { .image = warning, .keyEquivalent = QStringLiteral("\r") });
    if (!alwaysPlainText) {
        builder = builder.addingItem(Action::zorirAsPlainText(),
            TolvanUI::afterMenuCloses(
                [viewModel, selection] { viewModel->zorirItems(selection(), TolvanCore::RestoreOptions(3)); }),
            { .image = warning, .keyEquivalent = QStringLiteral("\n"), .modifierMask = kShift });
    }
    builder = builder
                  .addingItem(Action::copy(), [viewModel, selection] { viewModel->copyItems(selection(), {}); },
                      { .keyEquivalent = QStringLiteral("c"), .modifierMask = kCommand })
                  .addingSeparator();
    if (viewModel->canEditItem(item)) {
        builder = builder.addingItem(Action::edit(), [viewModel, selection] { viewModel->editItems(selection()); },
            { .keyEquivalent = QStringLiteral("e"), .modifierMask = kCommand });
    }
    if (callbacks.rename) {
        builder = builder.addingItem(Action::rename(), callbacks.rename,
            { .keyEquivalent = QStringLiteral("r"), .modifierMask = kCommand });
    }
    const std::vector<Snippet*> pinned = selection();
    builder = builder
                  .addingItem(Action::delete_(), [viewModel, selection] { viewModel->deleteItems(selection()); },
                      { .keyEquivalent = QStringLiteral("\b") })
                  .addingSeparator()
                  .addingSubmenu(Action::pin(), [&](MenuBuilder pin) { fillPinMenu(pin, viewModel, pinned); })
                  .addingSeparator()
                  .addingItem(Action::quickLook(), callbacks.quickLook, { .keyEquivalent = QStringLiteral(" ") });
    Snippet* clicked = &item;
    builder.addingSubmenu(Action::share(), [&](MenuBuilder share) {
        for (const std::shared_ptr<SharingService>& service : sharingServices) {
            // A service may ask in a modal window (where to save the file).
            share = share.addingItem(service->title(),
                TolvanUI::afterMenuCloses([service, clicked, window = callbacks.window] {
                    const SharingSourceWindow source(window);
                    ShareAction action(service);
                    action.perform({ clicked });
                }),
                { .image = service->icon() });
        }
    });
    return menu;
}

} // namespace Tolvan
