/*
 * Hands out one shared instance for each of four timing curves. An instance is built on the first
 * call and returned by reference after that, so a caller that changes it changes it for all its
 * users.
 */
#include <TolvanUI/MediaTimingFunction.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanUI::MediaTimingFunction {

Platform::TimingFunction& linear()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    static Platform::TimingFunction shared = Platform::TimingFunction::linear();
    return shared;
}

Platform::TimingFunction& easeIn()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    static Platform::TimingFunction shared = Platform::TimingFunction::easeIn();
    return shared;
}

Platform::TimingFunction& easeOut()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    static Platform::TimingFunction shared = Platform::TimingFunction::easeOut();
    return shared;
}

Platform::TimingFunction& easeInEaseOut()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    static Platform::TimingFunction shared = Platform::TimingFunction::easeInEaseOut();
    return shared;
}

} // namespace TolvanUI::MediaTimingFunction
