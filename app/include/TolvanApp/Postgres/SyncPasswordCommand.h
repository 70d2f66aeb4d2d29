#pragma once

#include <cstdio>

namespace Platform {
class SecretStore;
class UserDefaults;
} // namespace Platform

namespace Tolvan {

// `tolvan sync-password`: reads the password of the PostgreSQL sync server
// named by the setting "sync-server" (without echo on a terminal, else one
// line of standard input) and keeps it in the desktop keyring; an empty one
// removes it. The password is never printed, logged or written elsewhere.
// Runs before (and without) the X11 session; returns the process's exit code.
int runSyncPasswordCommand(const Platform::UserDefaults& defaults, Platform::SecretStore& store, std::FILE* input,
    std::FILE* output);

} // namespace Tolvan
