#include <TolvanDI/DI.h>

#include <TolvanDI/AtomicStore.h>

#include <Platform/Fatal.h>
#include <Platform/MainThread.h>

#include <atomic>
#include <utility>

namespace TolvanDI {

namespace detail {

namespace {

struct ErasedInstance {
    std::shared_ptr<void> object;
    std::type_index type;
};

using SingletonStore = AtomicStore<std::string, ErasedInstance>;
using OverrideStore = AtomicStore<AnyKeyPath, ErasedOverride, AnyKeyPathHash>;

// Both stores live to the end of the process: singletons are never released,
// and nothing may destroy a store while another static destructor resolves.
SingletonStore& singletons()
{
    static auto* store = new SingletonStore("singletons");
    return *store;
}

OverrideStore& mocks()
{
    static auto* store = new OverrideStore("mocks");
    return *store;
}

std::atomic<bool> g_isMocking { false };

// Whether the outermost singleton resolution running on this thread was
// started on the main thread. Nested resolutions inherit it, so a main-thread
// singleton built by another main-thread singleton passes.
thread_local bool t_resolutionStartedOnMainThread = false;

} // namespace

std::string singletonKey(const std::source_location& location)
{
    return std::string(location.file_name()) + "-" + std::to_string(location.line()) + "-"
        + std::to_string(location.column());
}

std::shared_ptr<void> singleton(const std::string& key, std::type_index type, const std::string& (*typeName)(),
    FirstResolution firstResolution, const std::function<std::shared_ptr<void>()>& build)
{
    auto& store = singletons();
    const bool startedOnMainThread = store.isCurrent() ? t_resolutionStartedOnMainThread : Platform::isMainThread();
    return store.sync([&](SingletonStore::Access& access) {
        if (auto entry = access.get(key); entry && entry->type == type)
            return entry->object;
        if (firstResolution == FirstResolution::MainThread && !startedOnMainThread)
            Platform::fatalError(typeName() + " must be first resolved on the main thread");
        const bool outer = std::exchange(t_resolutionStartedOnMainThread, startedOnMainThread);
        auto object = build();
        t_resolutionStartedOnMainThread = outer;
        // An entry of another type is replaced: a call site inside a template
        // serves several types and keeps the latest one.
        access.set(key, ErasedInstance { object, type });
        return object;
    });
}

std::optional<ErasedOverride> findOverride(const AnyKeyPath& keyPath) { return mocks().get(keyPath); }

void setOverride(const AnyKeyPath& keyPath, std::optional<ErasedOverride> entry, const char* operation)
{
    if (!g_isMocking.load())
        Platform::fatalError(std::string(operation) + " is available only inside DI::withMocks");
    mocks().set(keyPath, std::move(entry));
}

void beginMocking() { g_isMocking.store(true); }

void endMocking()
{
    singletons().removeAll();
    mocks().removeAll();
    g_isMocking.store(false);
}

} // namespace detail

void DI::removeAllMocks()
{
    if (!isMocking())
        Platform::fatalError("DI::removeAllMocks is available only inside DI::withMocks");
    detail::mocks().removeAll();
}

bool DI::isMocking() { return detail::g_isMocking.load(); }

} // namespace TolvanDI
