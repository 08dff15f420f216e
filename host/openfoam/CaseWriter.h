// An OpenFOAM case of a generated machine: the fluid mesh and its motion table, the stator profile the
// plug-in reads, and the dictionaries of a compressible (rhoPimpleFoam) run of one revolution whose mesh
// the adapter's motion solver moves with the plug-in.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "host/design/Design.h"
#include "openfoam/motion/FluidMesh.h"

// A perfect gas of constant heat capacity, as OpenFOAM's hConst perfectGas takes it.
struct Gas {
  double molWeight = 0.0;  // kg/kmol
  double cp = 0.0;         // J/(kg K)
  // OpenFOAM's universal gas constant, J/(kmol K).
  static constexpr double kUniversal = 8314.472;
  double gasConstant() const { return kUniversal / molWeight; }
  double heatCapacityRatio() const { return cp / (cp - gasConstant()); }
};
inline constexpr Gas kAir{28.9, 1005.0};
// Air's ratio of heats at a hundredth of its molar mass: at the same speed a tenth of air's Mach number, for
// a machine so fast (the plug-in's own, 4 m across at 3000 rpm) that air in it would be supersonic.
inline constexpr Gas kLightGas{0.289, 100500.0};

// The stator's port windows, counter-clockwise in degrees in the case's frame.
struct PortWindowDegrees {
  double from = 0.0, to = 0.0;
};
struct CompressorPorts {
  PortWindowDegrees suction, discharge;
};

// The time steps a revolution has unless the case says otherwise, or the flow needs more.
inline constexpr long kDefaultCompressorSteps = 720;
// Tips faster than this share of the speed of sound at suction make a machine's flow transonic; such a
// machine (the plug-in's own at its size and speed) runs at the step counts measured for it.
inline constexpr double kTransonicMach = 0.3;
inline constexpr long kFastAirSteps = 5760;
inline constexpr long kFastLightGasSteps = 2880;
// The gas starts still at suction, and the discharge pressure rises to its own over this share of the
// first revolution: a discharge at its full pressure from the first step would rush back into the chambers
// faster than the flow can be followed.
inline constexpr double kDischargeRamp = 0.5;
// The adapter library a case names: the one built with fsi-host, by its full path, or, when fsi-host was
// built without it, its file name, to be found on the library path.
std::string adapterLibrary();

struct OpenFoamCase {
  MachineDesign design;
  FluidResolution resolution;
  bool lightGas = false;  // kLightGas instead of air
  long steps = 0;         // time steps for the revolution; 0: kDefaultCompressorSteps, or more if needed
  bool overwrite = false;
  // The gas drawn in (total pressure, Pa; temperature, K) and the pressure it is delivered against.
  double suctionPressure = 1e5, suctionTemperature = 300.0, dischargePressure = 1e5;
  std::string adapterLibrary;  // empty: adapterLibrary()
  // No ports: the chambers sealed, to study their compression alone (no fsi-compressor.json is written).
  bool sealed = false;
  // A pressure known in closed form, p = reference + gradient . x, as (reference, gx, gy, gz): the adapter
  // hands it to the plug-in at the points' registration positions, 0/p holds it on the walls' faces, and
  // system/wallIntegrals has OpenFOAM sum p Sf over each wall patch (postProcess -time 0 -dict ...).
  std::optional<std::array<double, 4>> linearField;
};

// Rotor angles over a turn at which a mesh is checked before a case is written.
inline constexpr int kCheckedAngles = 720;

// The machine of a case as the adapter moves it: laid out in the plug-in's frame from the design in the
// user's, the map from the case's SI frame onto it, the resolution with the machine's whole length as its
// depth. Throws std::runtime_error for a design that cannot be built, as layOut does.
struct FluidMachine {
  Similarity map;  // the case's frame (m, the machine's speed and direction) onto the plug-in's
  Profile profile;
  MachineGeometry geometry;
  FluidResolution resolution;
};
FluidMachine fluidMachineOf(const OpenFoamCase& c);

// Writes the case into dir. Refuses (std::runtime_error, saying what to change) a machine that cannot be
// built, a resolution whose cells would turn invalid somewhere in the turn, and a folder that already holds
// a case unless overwrite is set; while a run of the case holds its lock, nothing is written
// (std::runtime_error naming the run's process).
void writeOpenFoamCase(const std::filesystem::path& dir, const OpenFoamCase& c);

// The windows of a compressor whose chambers fill while they grow and deliver while they shrink, from the
// chambers' extremes (of the plug-in-frame machine and profile), in the case's frame; against a pressure
// ratio above 1 the discharge opens only where the closed chamber's adiabatic compression (ratio of heats
// gamma) reaches it, so that the delivered gas does not rush back into a chamber that holds suction gas.
CompressorPorts compressorPorts(const MachineGeometry& g, const Profile& pluginProfile, const Similarity& map,
                                double pressureRatio, double gamma);

// The fewest time steps a revolution of the machine's flow runs with, in a case of the map's units
// (openfoam/motion/StepLimit.h).
long fewestRunnableSteps(const FluidMesh& mesh, const Similarity& map, const OpenFoamCase& c, const Gas& gas);
