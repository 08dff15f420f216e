// A host's short run through the built plug-in, for the tests of the plug-in as a guest in a host process.
#pragma once

#include <string>
#include <vector>

#include "plugin/LoadedPlugin.h"

// A stator profile whose numbers a decimal-comma reader gets wrong: half-degree steps of 0.0087266 and
// radii such as 1.6502.
std::string halfDegreeProfile();

// What the host gets back from one step.
struct Step {
  std::vector<double> x, y, z;  // the moved positions of the six vertices, in their order
  std::string loadOutput;       // standard output of the load entry
  std::string stepOutput;       // standard output of the update entry
};

// In a case folder with halfDegreeProfile: initialize on rank 0, register a ring of six vertices (one per
// vane) in three facets as one boundary, then pass one load of "p" and move the vertices once.
Step runOneStep(const Plugin& plugin);

// The coordinates that runOneStep registers.
extern const std::vector<double> kRingX;
