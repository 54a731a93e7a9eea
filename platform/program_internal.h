// Inside the platform: the working directory at start, and the end handlers
// that EndProgram and RuntimeError run.
#pragma once

namespace platform {

// Make the folder that holds the executable the working directory (left as it
// is when that folder cannot be found or entered).
void ChangeToExecutableFolder();

// Register `handler` to run when the program ends through EndProgram or
// RuntimeError (or returns from main). Handlers run once each, last registered
// first; registering the same handler twice keeps one.
void AtEnd(void (*handler)());

// Run the registered handlers now (each at most once over the whole run).
void RunEndHandlers();

}  // namespace platform
