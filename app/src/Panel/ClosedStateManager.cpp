#include <TolvanApp/Panel/ClosedStateManager.h>

#include <TolvanApp/Panel/MainViewModel.h>

#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardHistoryManager.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/NotificationCenter.h>

namespace Tolvan {

ClosedStateManager::ClosedStateManager(MainViewModel& mainViewModel, Platform::Scheduler* scheduler)
    : m_mainViewModel(mainViewModel)
    , m_scheduler(scheduler ? *scheduler : Platform::Scheduler::main())
    , m_lifetime(std::make_shared<ClosedStateManager*>(this))
{
}

ClosedStateManager::~ClosedStateManager() = default;

void ClosedStateManager::start()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto& center = Platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ClosedStateManager*> weak = m_lifetime;
    m_cancellables.insert(center.observe(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification, nullptr,
        [weak](const Platform::Notification&) {
            if (auto self = weak.lock())
                (*self)->returnToHistory(true, false);
        }));
    m_cancellables.insert(center.observe(TolvanCore::PasteboardHistoryManager::kDidRestoreItemNotification, nullptr,
        [weak](const Platform::Notification&) {
            if (auto self = weak.lock())
                (*self)->returnToHistory(false, true);
        }));
    m_searchResetTimer.reset();
    m_searchResetTimer.emplace(m_scheduler.scheduleOnce(kSearchResetDelay, [weak] {
        if (auto self = weak.lock())
            (*self)->resetSearch();
    }));
}

void ClosedStateManager::stop()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_cancellables.clear();
    m_searchResetTimer.reset();
}

void ClosedStateManager::returnToHistory(bool created, bool restored)
{
    if (!created) {
        const auto current = m_mainViewModel.currentCollectionViewModel.value();
        if (!restored || !current || current->context().kind() != TolvanCore::ItemCollectionContext::Kind::history)
            return;
    }
    TabBarViewModel& tabBar = m_mainViewModel.toolbarViewModel().tabBarViewModel();
    tabBar.select(tabBar.pasteboardHistory());
    m_searchResetTimer.reset();
}

void ClosedStateManager::resetSearch()
{
    const auto current = m_mainViewModel.currentCollectionViewModel.value();
    if (current && current->context().kind() == TolvanCore::ItemCollectionContext::Kind::search)
        m_mainViewModel.toolbarViewModel().searchViewModel().searchQuery = QString();
}

} // namespace Tolvan
