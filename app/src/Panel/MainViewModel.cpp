/*
 * Decides which list the panel shows: the results of a search when there is one, otherwise the
 * list of the selected tab. Query text and tab selection run as two streams that meet in
 * combineLatest, whose sink sets currentCollectionViewModel. Models come from a factory that the
 * options can replace.
 */
#include <TolvanApp/Panel/MainViewModel.h>

#include <TolvanCore/AnyObservableCollection.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>

#include <Platform/Fatal.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Publishers.h>
#include <Platform/SequenceOperators.h>

namespace Tolvan {

namespace {

using ItemListModel = MainViewModel::ItemListModel;

// The model once its first change set (its first results) has come, then
// nothing more.
Platform::Publisher<ItemListModel> firstResults(ItemListModel model)
{
    return Platform::Publisher<ItemListModel>([model](Platform::Subscriber<ItemListModel> subscriber) {
        // One flag per subscription, set before the model is passed on, so a change set arriving
        // during delivery does not send it twice.
        auto delivered = std::make_shared<bool>(false);
        return model->items()->changesetPublisher().subscribe(
            [model, subscriber, delivered](const TolvanCore::CollectionChange&) {
                if (*delivered)
                    return;
                *delivered = true;
                subscriber(model);
            });
    });
}

} // namespace

MainViewModel::MainViewModel()
    : MainViewModel(Options {})
{
}

MainViewModel::MainViewModel(Options options)
    : m_makeModel(std::move(options.makeModel))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_makeModel)
        m_makeModel = [](TolvanCore::ItemCollectionContext context) {
            return std::make_shared<ItemCollectionViewModel>(std::move(context));
        };
    Platform::Scheduler& scheduler = options.scheduler ? *options.scheduler : Platform::Scheduler::main();
    auto tabBar = options.tabBarViewModel ? std::move(options.tabBarViewModel)
                                          : std::make_unique<TabBarViewModel>(&scheduler);
    m_toolbarViewModel = std::make_unique<ToolbarViewModel>(std::move(tabBar), std::move(options.makeApplicationMenu));

    const auto trimmed = m_toolbarViewModel->searchViewModel().searchQuery.publisher().map(
        [](const QString& query) { return query.trimmed(); });
    // The empty query put in front gives the search side a value at once; without it combineLatest
    // would hold back the tab's list until the debounce let a query through. Trimming comes first,
    // so "ab" followed by "ab " builds no second model.
    const auto queries
        = Platform::prepend(Platform::debounce(trimmed, kSearchDebounce, scheduler), QString()).removeDuplicates();
    const ModelFactory makeModel = m_makeModel;
    // A non-empty query emits nothing until its first results come, so the earlier list stays
    // meanwhile, and switchToLatest drops a search still waiting when a newer query arrives. An
    // empty query sends a null model, which makes the sink fall back to the tab's list.
    const auto searchSide = Platform::switchToLatest(queries.map([makeModel](const QString& query) {
        if (query.isEmpty())
            return Platform::Just(ItemListModel());
        return firstResults(makeModel(TolvanCore::ItemCollectionContext::search(Platform::Just(query))));
    }));
    const auto listSide = m_toolbarViewModel->tabBarViewModel().selectedList.publisher().map(
        [this](TolvanCore::SnippetList* list) { return makeListModel(list); });
    m_pipeline = Platform::combineLatest(searchSide, listSide).sink([this](const std::pair<ItemListModel, ItemListModel>& latest) {
        currentCollectionViewModel = latest.first ? latest.first : latest.second;
    });
}

MainViewModel::~MainViewModel() = default;

MainViewModel::ItemListModel MainViewModel::makeListModel(TolvanCore::SnippetList* list) const
{
    // A null list fails both casts and reaches the fatal error.
    if (auto* history = dynamic_cast<TolvanCore::PasteboardHistory*>(list))
        return m_makeModel(TolvanCore::ItemCollectionContext::history(*history));
    if (auto* pinboard = dynamic_cast<TolvanCore::Pinboard*>(list))
        return m_makeModel(TolvanCore::ItemCollectionContext::pinboard(*pinboard));
    Platform::fatalError("Unknown list type");
}

} // namespace Tolvan
