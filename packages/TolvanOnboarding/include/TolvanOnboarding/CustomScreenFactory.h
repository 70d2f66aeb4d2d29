#pragma once

#include <TolvanOnboarding/PresentationContext.h>
#include <TolvanOnboarding/ScreenID.h>

#include <functional>
#include <memory>

class QWidget;

namespace TolvanOnboarding {

// A screen the host adds to the flow. Its view must call the context's
// showNextScreen() or finish() when it is done; it may keep the context for
// as long as it lives. Main thread only.
class CustomScreenFactory {
public:
    virtual ~CustomScreenFactory() = default;
    virtual ScreenID screenID() const = 0;
    // A new view without a parent; the flow takes it over.
    virtual QWidget* buildView(std::shared_ptr<PresentationContext> presentationContext) = 0;
};

// How the flow holds every custom screen, its own setup screen included:
// the view gets a CustomPresentationContext over the given context and the
// flow's finish action, so ending the flow runs the host's completion.
class ScreenFactory final : public CustomScreenFactory {
public:
    using BuildView = std::function<QWidget*(std::shared_ptr<PresentationContext>)>;

    ScreenFactory(ScreenID screenID, BuildView buildView, std::function<void()> completion);
    // Copies the host screen's id; building calls the host screen's buildView.
    ScreenFactory(std::shared_ptr<CustomScreenFactory> host, std::function<void()> completion);

    // CustomScreenFactory
    ScreenID screenID() const override { return m_screenID; }
    QWidget* buildView(std::shared_ptr<PresentationContext> presentationContext) override;

private:
    ScreenID m_screenID;
    BuildView m_buildView;
    std::function<void()> m_completion;
};

} // namespace TolvanOnboarding
