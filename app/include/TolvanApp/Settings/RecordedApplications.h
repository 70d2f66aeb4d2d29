#pragma once

#include <TolvanApp/Settings/ExcludableApplication.h>

#include <vector>

namespace Platform {
class ManagedObjectContext;
}

namespace Tolvan {

// The applications that items in the store were copied from, one per id,
// under the name and with the icon the store keeps for each (for an
// application without a desktop entry, its window class); an application
// none of whose items are left is not among them. A store that cannot be
// read gives none, and says so in the log. Runs on the context's queue.
std::vector<ExcludableApplication> recordedApplications(Platform::ManagedObjectContext& context);

} // namespace Tolvan
