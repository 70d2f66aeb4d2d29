#pragma once

namespace Platform {

// A second process for tests of the embedded server: one container on a
// server file, driven by lines on stdin, answering on stdout.
//   LocalCloudProbe <server file> <asset folder> [--no-bus] [--poll-ms N]
// prints "ready <device>", then "change" for every notice it hears and
// "failure" when the bus cannot be had. Commands: "commit <name>" (one record
// in zone "Main"; answers "committed" or "error <code>"), "burst <count>
// <prefix>" (that many one-record requests; answers "burst <errors>"), "quit".
int runLocalCloudProbe(int argc, char** argv);

} // namespace Platform
