// What a run records of each step for its tables and pictures: the vanes' tips and clearances, the rotor
// torque, and their ranges over the run.
#pragma once

#include <array>
#include <cstddef>
#include <glm/glm.hpp>
#include <limits>

#include "fsi/machine.h"

// A vane's tip: the outermost vertex of the moving boundaries that the plug-in gives to that vane.
struct VaneTip {
  bool present = false;
  std::size_t vertex = 0;             // case vertex position
  double referenceRadius = 0.0;       // of the tip, unmoved
  double innerReferenceRadius = 0.0;  // of the vane's innermost vertex, unmoved
  glm::dvec3 rest{0.0};               // the tip, unmoved
};

struct VaneSample {
  double tipRadius = 0.0;
  double contourRadius = 0.0;  // of the stator, at the tip's polar angle
  // The smallest gap of the vane's vertices to the stator, each the contour radius at the vertex's polar
  // angle minus its radius: negative where a vertex has left the stator.
  double clearance = 0.0;
  double offset = 0.0;  // the slide along the vane's axis from the unmoved vane, the rotor's turn taken off
  glm::dvec2 tip{0.0};
};

// One step as the picture draws it.
struct RunSample {
  double angle = 0.0;  // of the rotor
  std::array<VaneSample, machine::kVaneCount> vanes;
};

// Over every step of a run and every vane with a tip, not only the steps a track keeps; NaN before any.
struct RunRanges {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  double leastOffset = kNone, mostOffset = kNone, leastClearance = kNone, mostClearance = kNone;
};

// The rotor torque at one step, as the run's loads give it.
struct TorqueSample {
  long step = 0;
  double angle = 0.0;  // of the rotor
  double torque = 0.0;
};
