/*
 * Lets tests drive animation time by hand. The constructor installs a timebase whose clock and
 * display link factory both work on one shared State: the clock is a plain number, and each link
 * enters itself in a list while it lives. Advancing changes the number first and then calls the
 * handlers of the running links, so no real timer or waiting is involved. Links and the factory
 * hold the State weakly, which lets them outlast the object that made it.
 */
#include "ManualAnimationTimebase.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace Platform {

namespace {

class ManualMediaClock final : public MediaClock {
public:
    double time { ManualAnimationTimebase::kStartTime };

    // MediaClock
    double now() const override { return time; }
};

class ManualDisplayLink;

} // namespace

struct ManualAnimationTimebase::State {
    ManualMediaClock clock;
    // Not owned: whoever asked for a link owns it, and the link's destructor takes its pointer out
    // of this list.
    std::vector<ManualDisplayLink*> links; // alive, in creation order
    int made { 0 };
    bool fail { false };
};

namespace {

class ManualDisplayLink final : public DisplayLink {
public:
    explicit ManualDisplayLink(std::weak_ptr<ManualAnimationTimebase::State> state)
        : m_state(std::move(state))
    {
    }

    ~ManualDisplayLink() override
    {
        if (const auto state = m_state.lock())
            std::erase(state->links, this);
    }

    void frame(double time)
    {
        // The running flag is tested here as well as in advance(), since an earlier link's handler
        // may have stopped this one in the same frame. The handler is called through a copy, so it
        // may replace itself or destroy the link.
        if (auto handler = m_handler; m_running && handler)
            handler(time);
    }

    // DisplayLink
    void setFrameHandler(FrameHandler handler) override { m_handler = std::move(handler); }
    bool isRunning() const override { return m_running; }
    void start() override { m_running = true; }
    void stop() override { m_running = false; }

private:
    std::weak_ptr<ManualAnimationTimebase::State> m_state;
    FrameHandler m_handler;
    bool m_running { false };
};

} // namespace

ManualAnimationTimebase::ManualAnimationTimebase()
    : m_state(std::make_shared<State>())
{
    std::weak_ptr<State> weakState = m_state;
    AnimationTimebase timebase;
    timebase.clock = &m_state->clock;
    timebase.makeDisplayLink = [weakState]() -> std::unique_ptr<DisplayLink> {
        const auto state = weakState.lock();
        // A null link is how the factory reports that no frame clock can run.
        if (!state || state->fail)
            return nullptr;
        auto link = std::make_unique<ManualDisplayLink>(weakState);
        state->links.push_back(link.get());
        ++state->made;
        return link;
    };
    m_scope = std::make_unique<ScopedAnimationTimebase>(std::move(timebase));
}

// Members go in reverse order, so m_scope is destroyed while the State with the clock it points to
// still exists.
ManualAnimationTimebase::~ManualAnimationTimebase() = default;

double ManualAnimationTimebase::now() const
{
    return m_state->clock.time;
}

void ManualAnimationTimebase::setNow(double time)
{
    m_state->clock.time = time;
}

void ManualAnimationTimebase::advance(double seconds)
{
    m_state->clock.time += seconds;
    // Handlers may make or destroy links and so change the list of links; walking a copy keeps the
    // loop valid.
    std::vector<ManualDisplayLink*> running;
    std::copy_if(m_state->links.begin(), m_state->links.end(), std::back_inserter(running),
        [](const ManualDisplayLink* link) { return link->isRunning(); });
    for (auto* link : running) {
        // A handler may have destroyed a later link.
        if (std::find(m_state->links.begin(), m_state->links.end(), link) != m_state->links.end())
            link->frame(m_state->clock.time);
    }
}

void ManualAnimationTimebase::runFrames(int count, double interval)
{
    for (int frame = 0; frame < count; ++frame)
        advance(interval);
}

// The limit stops the loop when handlers keep starting new animations: the default 10 s allows
// about 600 frames.
void ManualAnimationTimebase::runUntilIdle(double limit)
{
    const double end = now() + limit;
    while (runningLinkCount() > 0 && now() < end)
        advance(1.0 / 60.0);
}

int ManualAnimationTimebase::madeLinkCount() const
{
    return m_state->made;
}

int ManualAnimationTimebase::runningLinkCount() const
{
    return static_cast<int>(std::count_if(m_state->links.begin(), m_state->links.end(),
        [](const ManualDisplayLink* link) { return link->isRunning(); }));
}

void ManualAnimationTimebase::setLinksFail(bool fail)
{
    m_state->fail = fail;
}

} // namespace Platform
