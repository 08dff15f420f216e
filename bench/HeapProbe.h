// What a case's side keeps on the heap after its setup and steady-state calls, measured in a process of its
// own: each probe runs in a child forked from the process as it was at startup, so that nothing an earlier
// case left behind (the plug-in's retained buffers included) hides or inflates its footprint.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HeapMeter.h"

struct Footprint {
  double bytes = 0;     // heap blocks allocated by the setup and the calls and still live after them
  double vertices = 0;  // vertices registered
};

// The heap that has stayed live since liveHeapBytes() read liveBefore, for a mesh of that many vertices.
inline Footprint footprintSince(long long liveBefore, std::size_t vertices) {
  return {static_cast<double>(liveHeapBytes() - liveBefore), static_cast<double>(vertices)};
}

// Builds its workload, then does what the timed side does before and during its clock, and reports the
// heap that stays live from the end of the workload to the end of the calls.
using HeapProbe = std::function<Footprint(const std::vector<long>& args)>;

// Registers a probe under the name of its benchmarks without their arguments ("Case/variant/label"). For
// a static initializer: returns true.
bool registerHeapProbe(const std::string& name, HeapProbe probe);

// Forks the process that runs the probes. First thing in main, before any case has run.
void startHeapProbes();
// The footprint of the named probe for these arguments, or nothing if no such probe is registered or its
// child did not finish.
std::optional<Footprint> measureHeap(const std::string& name, const std::vector<long>& args);
void stopHeapProbes();
