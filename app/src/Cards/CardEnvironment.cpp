#include <TolvanApp/Cards/CardEnvironment.h>

namespace Tolvan {

CardEnvironment CardEnvironment::standard()
{
    return { &Platform::Clock::system(), &Platform::Scheduler::main(), Platform::UserDefaults::standard() };
}

} // namespace Tolvan
