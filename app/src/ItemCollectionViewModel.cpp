#include <TolvanApp/ItemCollectionViewModel.h>

#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/Snippet.h>

#include <TolvanLocalization/LocalizedString.h>

#include <Platform/Beep.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/NotificationCenter.h>

#include <string>
#include <utility>

namespace Tolvan {

namespace {

QString localized(std::string_view key, std::string_view english)
{
    return TolvanLocalization::localizedString(TolvanLocalization::kTableName, key, {}, english);
}

} // namespace

ItemCollectionViewModel::ItemCollectionViewModel(TolvanCore::ItemCollectionContext context,
    std::shared_ptr<Platform::UserDefaults> defaults, std::shared_ptr<TolvanCore::ItemCollectionViewModelRouter> itemRouter)
    : TolvanCore::ItemCollectionViewModel(std::move(context),
          itemRouter ? std::move(itemRouter) : TolvanDI::DI::resolve(Tolvan::router))
    , m_defaults(defaults ? std::move(defaults) : Platform::UserDefaults::standard())
    , m_lifetime(std::make_shared<ItemCollectionViewModel*>(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
}

ItemCollectionViewModel::~ItemCollectionViewModel() = default;

TolvanAccessibilityAccess::AccessibilityService& ItemCollectionViewModel::accessibilityService()
{
    return **m_accessibilityService;
}

TolvanUI::OSDService& ItemCollectionViewModel::osdService() { return **m_osdService; }

AppRouter& ItemCollectionViewModel::appRouter() { return **m_router; }

void ItemCollectionViewModel::showCopied()
{
    osdService().show("checkmark", localized("general.copied", "Copied"), std::nullopt, {});
}

bool ItemCollectionViewModel::copyItems(const std::vector<TolvanCore::Snippet*>& items,
    TolvanCore::RestoreOptions options)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const bool copied = TolvanCore::ItemCollectionViewModel::copyItems(items, options);
    if (copied) {
        showCopied();
        (*m_activation)->deactivate();
    } else {
        Platform::beep();
    }
    return copied;
}

void ItemCollectionViewModel::zorirItems(const std::vector<TolvanCore::Snippet*>& items,
    TolvanCore::RestoreOptions options)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (Settings::read(*m_defaults, Settings::alwaysZorirAsPlainText()))
        options = options | TolvanCore::RestoreOptions(2);
    if (!Settings::read(*m_defaults, Settings::enableDirectZorir())) {
        copyItemsOfferingDirectZorir(items, options);
        return;
    }

    if (accessibilityService().isTrusted()) {
        // The core copy: no display and no beep of its own.
        if (!TolvanCore::ItemCollectionViewModel::copyItems(items, options)) {
            (*m_activation)->deactivate();
            return;
        }
        // The keystroke waits until the window manager has made the user's
        // window active again; one that cannot be typed there leaves the
        // items on the clipboard, which the display then says.
        (*m_activation)->deactivateAndPost(Keystroke::Zorir,
            [weakSelf = std::weak_ptr(m_lifetime), count = items.size()](KeystrokeOutcome outcome) {
                const auto self = weakSelf.lock();
                if (!self || outcome == KeystrokeOutcome::Posted)
                    return;
                ItemCollectionViewModel& model = **self;
                model.m_logger->warning("The paste keystroke was not typed; " + std::to_string(count)
                    + " items stay on the clipboard");
                model.showCopied();
            });
        return;
    }

    // The user told the desktop no: the items are copied, and the display
    // says so, without asking again.
    if (accessibilityService().isPostingRefused()) {
        (void)copyItems(items, options);
        return;
    }

    using Kind = TolvanAccessibilityAccess::ZorirToOtherAppsResult::Kind;
    // The presenter's modal window takes the focus itself.
    const TolvanAccessibilityAccess::ZorirToOtherAppsResult answer = (*m_presenter)->presentZorirToOtherApps();
    if (answer.kind == Kind::EnableAccessibilityAccess) {
        (void)(*m_presenter)->presentEnableAccessibilityAccess();
        return;
    }
    if (answer.doNotAskAgain)
        Settings::write(*m_defaults, Settings::enableDirectZorir(), false);
    copyItemsOfferingDirectZorir(items, options);
}

void ItemCollectionViewModel::copyItemsOfferingDirectZorir(const std::vector<TolvanCore::Snippet*>& items,
    TolvanCore::RestoreOptions options)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!TolvanCore::ItemCollectionViewModel::copyItems(items, options)) {
        Platform::beep();
        return;
    }
    // Offered even right after the user chose not to be asked again: the
    // two are independent.
    osdService().show("checkmark", localized("general.copied", "Copied"),
        localized("general.enable-direct-zorir", "Enable Direct Paste {icon:chevron.right}"),
        [defaults = m_defaults] { Settings::write(*defaults, Settings::enableDirectZorir(), true); });
    (*m_activation)->deactivate();
}

void ItemCollectionViewModel::openItems(const std::vector<TolvanCore::Snippet*>& items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    std::vector<TolvanCore::Snippet*> kept;
    for (TolvanCore::Snippet* item : items) {
        if (dynamic_cast<TolvanCore::LinkSnippet*>(item) || dynamic_cast<TolvanCore::FileSnippet*>(item))
            kept.push_back(item);
    }
    if (kept.empty()) {
        Platform::beep();
        return;
    }
    (*m_activation)->deactivate();
    bool openedAny = false;
    for (TolvanCore::Snippet* item : kept) {
        std::optional<Platform::OpenResult> result;
        if (auto* link = dynamic_cast<TolvanCore::LinkSnippet*>(item)) {
            if (const std::optional<QUrl> url = link->url())
                result = (*m_opener)->openURL(*url);
        } else if (const std::optional<QString> path = static_cast<TolvanCore::FileSnippet*>(item)->path()) {
            result = (*m_opener)->openFile(*path);
        }
        if (result && result->action != Platform::OpenResult::Action::Refused)
            openedAny = true;
    }
    // The opener logged each refusal; the user hears that nothing opened.
    if (!openedAny)
        Platform::beep();
}

void ItemCollectionViewModel::editItems(const std::vector<TolvanCore::Snippet*>& items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    std::vector<TolvanCore::Snippet*> kept;
    for (TolvanCore::Snippet* item : items) {
        if (canEditItem(*item))
            kept.push_back(item);
    }
    if (kept.empty()) {
        Platform::beep();
        return;
    }
    for (TolvanCore::Snippet* item : kept)
        editItem(*item);
}

Platform::Publisher<std::monostate> ItemCollectionViewModel::itemCreatedPublisher() const
{
    const bool showsHistory = context().kind() == TolvanCore::ItemCollectionContext::Kind::history;
    return Platform::NotificationCenter::defaultCenter()
        .publisher(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification)
        .filter([weakSelf = std::weak_ptr(m_lifetime), showsHistory](const Platform::Notification&) {
            return showsHistory && !weakSelf.expired();
        })
        .map([](const Platform::Notification&) { return std::monostate {}; });
}

} // namespace Tolvan
