// The process's rank, the debug switch and the console logger: all a subsystem needs to decide whether it
// prints and to print, without the configuration trees behind them.
#pragma once

#include <string>

// This process's rank, as the host gave it to zarno_udf_fsi_initialize; 0 until then.
extern int mpiRank;
// Prints the vane and solver diagnostics on rank 0 when true. Nothing in the library sets it.
extern bool debug;

// Writes message and an end of line to standard output, on rank 0 only, and flushes.
void log(std::string message);

// The vane and solver diagnostics are printed by rank 0 only, and only in debug mode.
inline bool diagnosticsOn() {
  return debug && mpiRank == 0;
}
