// The entry layer's own state and console logger, for the subsystems.
#pragma once

#include <string>

#include "ProjectData.h"

// This process's rank, as the host gave it to zarno_udf_fsi_initialize; 0 until then.
extern int mpiRank;
// Prints the vane and solver diagnostics on rank 0 when true. Nothing in the library sets it.
extern bool debug;
// The host's configuration, kept as it was passed; nothing computes with it.
extern Tree<TreeData> projectNode;
extern Tree<TreeData> fsiNode;

// Replaces tree's variables and children with the tree serialized in the size bytes at data; the root
// keeps its name. The bytes are copied first and not referred to afterwards. A malformed buffer stops the
// process with a diagnostic.
void loadNodeData(char* data, unsigned long size, Tree<TreeData>& tree);

// Writes message and an end of line to standard output, on rank 0 only, and flushes.
void log(std::string message);

// The vane and solver diagnostics are printed by rank 0 only, and only in debug mode.
inline bool diagnosticsOn() {
  return debug && mpiRank == 0;
}
