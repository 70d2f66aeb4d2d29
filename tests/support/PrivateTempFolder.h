#pragma once

// Gives one test process a temporary folder of its own and removes it when the
// process ends. The process's TMPDIR points into it, so every temporary folder a
// test makes (QTemporaryDir, mkdtemp under TMPDIR) lives inside. This matters for
// death tests: their children re-execute the binary and end with _exit, so the
// folders their fixtures make are never removed by the fixtures themselves; a
// child inherits TMPDIR and keeps its own folder, and the parent removes it all.
//
// The folder goes at exit, after whatever the tests registered to run at exit
// (a server stopped then still finds its folder).
//
// Main thread only; call first thing in main, before any test runs.
void usePrivateTempFolder(int argc, char** argv);
