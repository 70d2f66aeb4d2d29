#pragma once

#include <TolvanRouting/Transition.h>

class QWidget;

namespace TolvanRouting {

class Route;

// What a screen needs of a router: a root to present from, and a way to show
// a route from it. Main thread only.
class RouterProtocol {
public:
    virtual ~RouterProtocol() = default;

    // The view controller routes are presented from; never owned by the
    // router, so it reads as null once its owner has deleted it.
    virtual QWidget* rootViewController() const = 0;
    virtual void setRootViewController(QWidget* rootViewController) = 0;

    virtual void route(const Route& route, Completion completion = {}) = 0;
};

} // namespace TolvanRouting
