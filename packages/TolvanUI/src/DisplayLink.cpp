#include <TolvanUI/DisplayLink.h>

#include <Platform/DisplayLink.h>
#include <Platform/MainThreadCheck.h>

namespace TolvanUI {

std::unique_ptr<DisplayLink> DisplayLink::make()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto link = Platform::makeDisplayLink();
    if (!link)
        return nullptr;
    return std::unique_ptr<DisplayLink>(new DisplayLink(std::move(link)));
}

DisplayLink::DisplayLink(std::unique_ptr<Platform::DisplayLink> link)
    : m_link(std::move(link))
    , m_tick([](double) {})
{
    // The platform link is ours and goes with us, so its handler never
    // outlives this object.
    m_link->setFrameHandler([this](double mediaTime) {
        // A copy: the tick may replace itself or destroy this link.
        if (auto tick = m_tick)
            tick(mediaTime);
    });
}

DisplayLink::~DisplayLink()
{
    if (m_link->isRunning())
        m_link->stop();
}

void DisplayLink::setTick(Tick tick)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_tick = tick ? std::move(tick) : [](double) {};
}

bool DisplayLink::isRunning() const
{
    return m_link->isRunning();
}

void DisplayLink::start()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!m_link->isRunning())
        m_link->start();
}

void DisplayLink::stop()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_link->isRunning())
        m_link->stop();
}

} // namespace TolvanUI
