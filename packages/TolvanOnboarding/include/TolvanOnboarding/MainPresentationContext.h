#pragma once

#include <TolvanOnboarding/NextScreenHandler.h>
#include <TolvanOnboarding/PresentationContext.h>

#include <Platform/Published.h>

#include <QPointer>
#include <QWidget>

#include <memory>

namespace TolvanOnboarding {

// The flow's own context of one built screen: it moves on through the
// screen's handler, and otherwise closes the onboarding window through the
// kit's WindowController of the view controller's window (which stops the
// modal run) without running the host's completion.
//
// Main thread only. Holds the view controller weakly: once it is gone,
// showNextScreen() and finish() do nothing. Its resize observation is a
// filter on the view controller, removed with the context.
class MainPresentationContext final : public PresentationContext {
public:
    explicit MainPresentationContext(QWidget* viewController = nullptr,
        std::shared_ptr<NextScreenHandler> nextScreenHandler = nullptr);
    ~MainPresentationContext() override;
    MainPresentationContext(const MainPresentationContext&) = delete;
    MainPresentationContext& operator=(const MainPresentationContext&) = delete;

    // One shared context without view controller or handler, made on first use.
    static const std::shared_ptr<MainPresentationContext>& empty();

    QWidget* viewController() const { return m_viewController; }
    // Publishes `isPresentedInFormSheet` true now and on every resize of it.
    void setViewController(QWidget* viewController);
    const std::shared_ptr<NextScreenHandler>& nextScreenHandler() const { return m_nextScreenHandler; }
    // Always true once made on this platform; step screens size their picture by it.
    const Platform::Published<bool>& isPresentedInFormSheet() const { return m_isPresentedInFormSheet; }

    // PresentationContext
    bool hasNextScreen() const override;
    void showNextScreen() override;
    void finish() override;

private:
    void closeWindow();

    QPointer<QWidget> m_viewController;
    std::shared_ptr<NextScreenHandler> m_nextScreenHandler;
    QPointer<QObject> m_viewFrameObservation;
    Platform::Published<bool> m_isPresentedInFormSheet { false };
};

} // namespace TolvanOnboarding
