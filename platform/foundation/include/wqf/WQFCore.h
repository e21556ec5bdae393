// Start-up of the foundation library.
#ifndef WQF_WQFCORE_H
#define WQF_WQFCORE_H

// Initialises the foundation for an application (the name is kept for
// messages; null keeps the earlier one or ""). Idempotent and thread-safe;
// returns 1. Every facility also works without it.
int wqfInitialize(const char* applicationName);
// The name given to the first wqfInitialize with a name, or "".
const char* wqfGetApplicationName();

#endif  // WQF_WQFCORE_H
