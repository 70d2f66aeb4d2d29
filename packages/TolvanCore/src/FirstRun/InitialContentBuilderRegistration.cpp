/*
 * Makes a new first-run content builder on each call, without using the container.
 */
#include <TolvanCore/DIRegistrations.h>

#include <TolvanCore/InitialContentBuilderImpl.h>

namespace TolvanCore {

std::shared_ptr<InitialContentBuilder> initialContentBuilder(const TolvanDI::DI&)
{
    return std::make_shared<InitialContentBuilderImpl>();
}

} // namespace TolvanCore
