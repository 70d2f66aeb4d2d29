#include "WaylandAppDescription.h"

#include "ApplicationIcon.h"

#include <Platform/TerminalEmulators.h>

namespace Platform {

std::optional<RunningApplication> describeWaylandAppId(ApplicationResolver& resolver, const QString& appId)
{
    WindowApplicationHints hints;
    hints.windowClassInstance = appId;
    hints.windowClassName = appId;
    const ApplicationIdentity identity = resolver.resolve(hints);
    if (identity.bundleIdentifier.isEmpty())
        return std::nullopt;
    RunningApplication application;
    application.bundleIdentifier = identity.bundleIdentifier;
    application.localizedName = identity.name;
    application.windowClassName = identity.windowClassName;
    application.isTerminalEmulator
        = isTerminalEmulator(resolver.categories(identity.bundleIdentifier), identity.windowClassName);
    application.icon = iconForDesktopEntry(identity.iconName, RunningApplication::kIconSide);
    if (application.icon.isNull())
        application.icon = genericApplicationIcon(RunningApplication::kIconSide);
    return application;
}

} // namespace Platform
