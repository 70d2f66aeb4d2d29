/*
 * Adapts a build function or a host's own factory to one kind of custom screen, handing it the
 * context wrapped together with the completion.
 */
#include <TolvanOnboarding/CustomScreenFactory.h>

#include <TolvanOnboarding/CustomPresentationContext.h>

namespace TolvanOnboarding {

ScreenFactory::ScreenFactory(ScreenID screenID, BuildView buildView, std::function<void()> completion)
    : m_screenID(screenID)
    , m_buildView(std::move(buildView))
    , m_completion(std::move(completion))
{
}

// The host's id is read at once, so the host must not be null; the captured pointer keeps it alive
// for later builds.
ScreenFactory::ScreenFactory(std::shared_ptr<CustomScreenFactory> host, std::function<void()> completion)
    : m_screenID(host->screenID())
    , m_buildView([host](std::shared_ptr<PresentationContext> context) { return host->buildView(std::move(context)); })
    , m_completion(std::move(completion))
{
}

QWidget* ScreenFactory::buildView(std::shared_ptr<PresentationContext> presentationContext)
{
    return m_buildView(std::make_shared<CustomPresentationContext>(std::move(presentationContext), m_completion));
}

} // namespace TolvanOnboarding
