#include <TolvanOnboarding/ScreenView.h>

#include <TolvanOnboarding/MainPresentationContext.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanOnboarding {

ScreenView& ScreenView::onNextScreen(std::function<void(ScreenView)> handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!nextScreenHandler)
        return *this;
    nextScreenHandler->handler = std::move(handler);
    if (nextScreenHandler->cancellable.isActive())
        return *this;
    std::weak_ptr<NextScreenHandler> weakHandler = nextScreenHandler;
    nextScreenHandler->cancellable = nextScreenHandler->showNextScreen.publisher()
                                         .filter([](const bool& show) { return show; })
                                         .sink([weakHandler, next = nextScreen](const bool&) {
                                             const auto owner = weakHandler.lock();
                                             if (!next || !owner || !owner->handler)
                                                 return;
                                             // Copied: receiving the screen may replace the handler.
                                             const auto receive = owner->handler;
                                             receive(next());
                                         });
    return *this;
}

void ScreenView::appear() const
{
    if (onAppear && nextScreenHandler)
        onAppear(*nextScreenHandler);
}

} // namespace TolvanOnboarding
