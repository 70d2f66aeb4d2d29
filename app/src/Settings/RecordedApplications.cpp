/*
 * Fetches the stored application objects and turns the usable ones into excludable entries, in the
 * order the fetch returned them. A failed fetch is logged and gives an empty list, which a caller
 * cannot tell from a store without applications.
 */
#include <TolvanApp/Settings/RecordedApplications.h>

#include <TolvanCore/Application.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObjectContext.h>

namespace Tolvan {

std::vector<ExcludableApplication> recordedApplications(Platform::ManagedObjectContext& context)
{
    const Platform::FetchRequest request(TolvanCore::Application::kEntityName);
    auto found = context.fetch(request);
    if (!found) {
        TolvanLogging::InjectedLogger("RulesSettings")->error("The recorded applications could not be read: "
            + found.error().description());
        return {};
    }
    std::vector<ExcludableApplication> applications;
    for (Platform::ManagedObject* object : *found) {
        const auto* application = dynamic_cast<TolvanCore::Application*>(object);
        // The null test must stay first, as the cast gives null for an object of another class.
        if (application == nullptr || application->bundleIdentifier().isEmpty() || application->snippets().empty())
            continue;
        applications.push_back({ application->bundleIdentifier(), application->name(), QString(), application->icon() });
    }
    return applications;
}

} // namespace Tolvan
