// A large mesh registered once for all the runs of a case, in the plug-in's globals or in a reference
// State: Google Benchmark calls a case's function several times, and registering millions of vertices
// takes far longer than the calls being timed. Sparse numbering, as a partitioned solver gives it.
#pragma once

#include "Workload.h"
#include "reference/Reference.h"

// The plug-in's globals hold the mesh of n vertices, registered anew only if another mesh (or none) is
// there. The working directory must hold the bench profile (a TempCase).
const Workload& pluginWithMesh(long n);

// A reference State holding the same mesh.
reference::State& referenceWithMesh(long n, const std::string& profileFile);

// The same registrations from scratch, for the heap probes.
void registerPluginMesh(const Workload& w);
void registerReferenceMesh(reference::State& s, const Workload& w, const std::string& profileFile);
