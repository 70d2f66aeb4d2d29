#pragma once

#include <TolvanOnboarding/NextScreenHandler.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace TolvanOnboarding {

class MainPresentationContext;

// One built screen. `content` is made without a parent; the navigation view
// takes it over when it caches the screen and deletes it with the cache entry.
// `presentationContext` keeps the screen's own context alive as long as the
// screen is. A value: copies share the content, the handler and the context.
// Main thread only.
struct ScreenView {
    QPointer<QWidget> content;
    // Builds the following screen; empty on the last one.
    std::function<ScreenView()> nextScreen;
    // Run each time the screen is shown, with its handler.
    std::function<void(NextScreenHandler&)> onAppear;
    std::shared_ptr<NextScreenHandler> nextScreenHandler;
    std::shared_ptr<MainPresentationContext> presentationContext;

    // Attaches the navigation view's handler (replacing an earlier one) and,
    // on the first call, subscribes to the handler's flag: each true builds
    // the following screen and passes it on while a handler is set.
    ScreenView& onNextScreen(std::function<void(ScreenView)> handler);

    void appear() const;
};

} // namespace TolvanOnboarding
