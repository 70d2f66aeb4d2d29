#pragma once

#include <Platform/ApplicationResolver.h>
#include <Platform/RunningApplication.h>

#include <QString>

#include <optional>

namespace Platform {

// A Wayland window's application from its app_id, which is a desktop-file id
// by convention and the program's window class by practice: the resolver
// tries it as both. Nothing when the resolver knows no such application.
std::optional<RunningApplication> describeWaylandAppId(ApplicationResolver& resolver, const QString& appId);

} // namespace Platform
