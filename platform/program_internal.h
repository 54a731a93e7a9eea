// Inside the platform: what the entry sets up before the module body runs
// (standard streams, working directory, end signals), and the end handlers
// that EndProgram, RuntimeError and an end signal run.
#pragma once

namespace platform {

// Make the folder that holds the executable the working directory (left as it
// is when that folder cannot be found or entered).
void ChangeToExecutableFolder();

// Open /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// file or connection takes its place, and ignore SIGPIPE.
void OpenStandardStreams();

// SIGINT, SIGTERM and SIGHUP request an end; EndIfRequested carries it out.
// A request not carried out within half a second ends the process by that
// signal regardless.
void InstallEndSignals();

// After an end signal: run the end handlers, then end the process by that
// signal. Otherwise nothing.
void EndIfRequested();

// Register `handler` to run when the program ends through EndProgram or
// RuntimeError (or returns from main). Handlers run once each, last registered
// first; registering the same handler twice keeps one.
void AtEnd(void (*handler)());

// Run the registered handlers now (each at most once over the whole run).
void RunEndHandlers();

}  // namespace platform
