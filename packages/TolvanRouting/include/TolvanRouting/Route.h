#pragma once

#include <TolvanRouting/Transition.h>

#include <memory>

class QWidget;

namespace TolvanRouting {

// Something a router can show: a view controller and the transition that
// shows it. Main thread only.
class Route {
public:
    virtual ~Route() = default;

    // The view controller to show. A route may make a new one on each read;
    // what happens to it then is up to the transition that opens it.
    virtual QWidget* viewController() const = 0;
    virtual std::shared_ptr<Transition> transition() const = 0;
};

} // namespace TolvanRouting
