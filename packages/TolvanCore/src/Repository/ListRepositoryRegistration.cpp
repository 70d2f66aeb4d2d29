/*
 * Makes a new list repository at each call and keeps none.
 */
#include <TolvanCore/DIRegistrations.h>

#include <TolvanCore/ListRepository.h>

namespace TolvanCore {

std::shared_ptr<ListRepository> listRepository(const TolvanDI::DI&)
{
    return std::make_shared<ListRepository>();
}

} // namespace TolvanCore
