/*
 * Carries a screen's requests to the window it is shown in. Asking for the next screen sets a flag
 * on the screen's handler when one follows; otherwise, as with finish, the window is asked to
 * close. The context also watches the current view for resizes and sets the form sheet value again
 * on each one.
 */
#include <TolvanOnboarding/MainPresentationContext.h>

#include <TolvanUI/WindowController.h>

#include <Platform/MainThreadCheck.h>

#include <QEvent>

namespace TolvanOnboarding {

namespace {

// Calls back on every resize of the watched view; a child of that view.
class ResizeObservation final : public QObject {
public:
    ResizeObservation(QWidget& view, std::function<void()> onResize)
        : QObject(&view)
        , m_onResize(std::move(onResize))
    {
        // The view is the parent, so Qt deletes the filter with it.
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_onResize();
        // The base class does not consume the event, so the view still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

} // namespace

MainPresentationContext::MainPresentationContext(QWidget* viewController,
    std::shared_ptr<NextScreenHandler> nextScreenHandler)
    : m_nextScreenHandler(std::move(nextScreenHandler))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Every window this flow is shown in counts as a form sheet here.
    m_isPresentedInFormSheet.set(true);
    if (viewController)
        setViewController(viewController);
}

// The observation belongs to the view but its callback captures this context, so it has to go
// first; a later resize would otherwise call into a destroyed object.
MainPresentationContext::~MainPresentationContext() { delete m_viewFrameObservation.data(); }

const std::shared_ptr<MainPresentationContext>& MainPresentationContext::empty()
{
    static const auto shared = std::make_shared<MainPresentationContext>();
    return shared;
}

void MainPresentationContext::setViewController(QWidget* viewController)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Dropped before the new view is taken, so that only one view at a time is observed.
    delete m_viewFrameObservation.data();
    m_viewController = viewController;
    m_isPresentedInFormSheet.set(true);
    if (viewController)
        m_viewFrameObservation = new ResizeObservation(*viewController, [this] { m_isPresentedInFormSheet.set(true); });
}

bool MainPresentationContext::hasNextScreen() const { return m_nextScreenHandler && m_nextScreenHandler->hasNextScreen; }

void MainPresentationContext::showNextScreen()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Setting the flag only signals the request; building and showing the screen is left to
    // whoever follows the handler.
    if (hasNextScreen())
        m_nextScreenHandler->showNextScreen.set(true);
    else
        closeWindow();
}

void MainPresentationContext::finish()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    closeWindow();
}

void MainPresentationContext::closeWindow()
{
    if (!m_viewController)
        return;
    if (auto* controller = TolvanUI::WindowController::of(*m_viewController->window()))
        controller->performClose();
}

} // namespace TolvanOnboarding
