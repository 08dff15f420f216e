// The library's state as it is right after loading, for code that links the core and runs several cases
// in one process (tests, benchmarks).
#pragma once

// Empties every global of the library and drops whatever its fast paths resolved.
void resetGlobals();
