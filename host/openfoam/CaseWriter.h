// An OpenFOAM case of a generated machine: the fluid mesh and its motion table, the stator profile the
// plug-in reads, and the dictionaries of a compressible (rhoPimpleFoam) run of one revolution whose mesh
// the adapter's motion solver moves with the plug-in.
#pragma once

#include <array>
#include <filesystem>
#include <optional>

#include "host/design/Design.h"
#include "openfoam/motion/FluidMesh.h"

struct OpenFoamCase {
  MachineDesign design;
  FluidResolution resolution;
  bool lightGas = false;  // a gas 100 times lighter than air with air's ratio of heats, instead of air
  long steps = 0;         // time steps for the revolution; 0: as many as the gas needs to run stably
  bool overwrite = false;
  // A pressure known in closed form, p = reference + gradient . x, as (reference, gx, gy, gz): the adapter
  // hands it to the plug-in at the points' registration positions, 0/p holds it on the walls' faces, and
  // system/wallIntegrals has OpenFOAM sum p Sf over each wall patch (postProcess -time 0 -dict ...).
  std::optional<std::array<double, 4>> linearField;
};

// Rotor angles over a turn at which a mesh is checked before a case is written.
inline constexpr int kCheckedAngles = 720;

// Writes the case into dir. Refuses (std::runtime_error, saying what to change) a machine that cannot be
// built, a resolution whose cells would turn invalid somewhere in the turn, and a folder that already holds
// a case unless overwrite is set; while a run of the case holds its lock, nothing is written
// (std::runtime_error naming the run's process).
void writeOpenFoamCase(const std::filesystem::path& dir, const OpenFoamCase& c);
