#include <TolvanApp/Tabs/TabBarViewModel.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetList.h>

#include <TolvanLocalization/Localized.h>

#include <Platform/MainThreadCheck.h>

#include <algorithm>

namespace Tolvan {

namespace {

// Long enough for the new tab to be laid out and scrolled to before its
// label turns into a text field.
constexpr Platform::Duration kRenameDelay { 0.2 };

} // namespace

std::optional<std::int64_t> firstIndex(const TolvanCore::ObservableCollection<TolvanCore::SnippetList*>& lists,
    const TolvanCore::SnippetList* list)
{
    const std::int64_t count = lists.numberOfElements();
    for (std::int64_t index = 0; index < count; ++index) {
        if (lists.elementAtIndex(index) == list)
            return index;
    }
    return std::nullopt;
}

TabBarViewModel::TabBarViewModel(Platform::Scheduler* scheduler)
    : m_scheduler(scheduler ? *scheduler : Platform::Scheduler::main())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    updateSelection();
    // The first delivery is the reload every subscriber gets; the selection
    // was just computed from the same contents.
    m_listChanges = lists()->changesetPublisher().dropFirst().sink(
        [this](const TolvanCore::CollectionChange&) { updateSelection(); });
}

TabBarViewModel::~TabBarViewModel() = default;

void TabBarViewModel::select(TolvanCore::SnippetList& list)
{
    selectedList.set(&list);
    m_selectedIndex = firstIndexOf(&list);
}

std::optional<std::int64_t> TabBarViewModel::firstIndexOf(const TolvanCore::SnippetList* list)
{
    return firstIndex(*lists(), list);
}

void TabBarViewModel::updateSelection()
{
    TolvanCore::SnippetList* current = selectedList.value();
    if (current && m_selectedIndex) {
        if (auto index = firstIndexOf(current)) {
            m_selectedIndex = index;
            return;
        }
        // The selected list is gone: the one that took its place, or the new last.
        const std::int64_t count = lists()->numberOfElements();
        const std::int64_t index = std::min(count - 1, *m_selectedIndex);
        if (index >= 0 && index < count)
            selectAt(index);
        return;
    }
    select(pasteboardHistory());
}

void TabBarViewModel::selectAt(std::int64_t index)
{
    TolvanCore::SnippetList* list = lists()->elementAtIndex(index);
    selectedList.set(list);
    m_selectedIndex = firstIndexOf(list);
}

void TabBarViewModel::selectPrevious()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_selectedIndex)
        return;
    const std::int64_t count = lists()->numberOfElements();
    std::int64_t target = *m_selectedIndex - 1;
    if (target < 0)
        target = count - 1;
    if (target >= 0 && target < count)
        selectAt(target);
}

void TabBarViewModel::selectNext()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_selectedIndex)
        return;
    const std::int64_t count = lists()->numberOfElements();
    std::int64_t target = *m_selectedIndex + 1;
    if (target >= count)
        target = 0;
    if (target >= 0 && target < count)
        selectAt(target);
}

TolvanCore::Pinboard* TabBarViewModel::createPinboardAndRename()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    TolvanCore::Pinboard* pinboard = createPinboard(Localized::General::untitled(), TolvanCore::Pinboard::randomColor());
    if (!pinboard)
        return nullptr;
    std::erase_if(m_pendingRenames, [](const auto& timer) { return !timer->isValid(); });
    // The timer is the model's: a model gone before it fires takes it along.
    m_pendingRenames.push_back(
        m_scheduler.scheduleOnce(kRenameDelay, [this, pinboard] { beginEditingListSubject.send(pinboard); }));
    return pinboard;
}

TolvanCore::ItemRepository& TabBarViewModel::itemRepository() { return **m_itemRepository; }

} // namespace Tolvan
