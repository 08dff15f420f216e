// The machine a case is generated from: one description, from which fsi-host lays out the stator, the rotor
// with its slots and the six vanes that the plug-in moves, and from which it answers the design questions
// (vane kinematics, chamber volumes, displacement, flow, torque).
//
// A design is in the user's unit and frame (MachineDesign::unit, direction); it is laid out in the plug-in's
// frame, its lengths divided by the scale of its similarity map (designSimilarity), and the case written in
// the user's unit again. Angles in radians.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/CaseFolder.h"
#include "model/MachineGeometry.h"
#include "model/Profile.h"
#include "model/Settings.h"
#include "model/Similarity.h"

// What a user chooses. The rest follows from the plug-in's fixed machine and the stator profile.
struct MachineDesign {
  // The stator: a profile file (the sample eccentric circle unless another is named), or an eccentric
  // circle r(phi) = e cos(phi) + sqrt(Rs^2 - e^2 sin^2(phi)) written as a table of profileRows rows.
  std::filesystem::path profileFile;
  struct Circle {
    double radius = 1.85;
    double eccentricity = 0.2;
    int rows = 720;
  };
  std::optional<Circle> circle;

  double sealGap = 0.01;        // rotor radius = the stator's smallest radius less this
  double vaneThickness = 0.04;  // across the vane
  double tipRadius = 0.1;       // of the vane tip's circular arc, centred on the vane's axis
  double axialLength = 0.5;     // along z, of every surface
  long vertices = 20000;        // about this many surface vertices in all

  // The machine's unit (of every length above and of the profile file), speed and direction.
  LengthUnit unit = LengthUnit::Metre;
  double rpm = Similarity::kPluginRpm;
  Direction direction = Direction::CounterClockwise;
  // The tip clearance in that unit, which sets the scale onto the plug-in's machine (clearance / 0.002);
  // without it the scale makes the rotor the plug-in's design rotor (kDesignRotorRadius).
  std::optional<double> clearance;

  // How layOut quotes lengths in its messages: a design handed to it is in the plug-in's frame, and these
  // are the user's unit and scale, so that a refusal speaks in the unit the user gave.
  Similarity quoted;
  // For a fluid mesh between rotor and stator (the OpenFOAM case), whose cells on a vane's tip stand on
  // its arc and whose rotor wall is chamfered at the slots' mouths: the tip's corners may sink into the
  // slot at the seal no deeper than that chamfer takes (slotChamferDepth, deepestSlotChamfer). The
  // surfaces fsi-host moves need no such thing: a tip whose corners sink into the slot there is what a
  // real vane does.
  bool fluidMesh = false;
};

// The rotor radius, in plug-in length units, that a design without a clearance is scaled to: the plug-in's
// machine is drawn for a rotor of this size, the sample stator's smallest radius 1.65 (a circle of 1.85
// centred 0.2 off the axis) less the seal gap 0.01, in the arithmetic its layout uses, so that the default
// design's rotor over it is exactly 1 (1.64 is 1.6400000000000001 there).
inline constexpr double kDesignRotorRadius = 1.85 - 0.2 - 0.01;

// The map of a design onto the plug-in's machine for its stator (in the design's unit): its unit, speed and
// direction, and the scale its clearance sets or, without one, (smallest radius - seal gap) / 1.64. Throws
// std::runtime_error for a speed or clearance not above 0 and a seal gap that leaves no rotor.
Similarity designSimilarity(const MachineDesign& design, const Profile& profile);
// The design's lengths in the plug-in's frame, its messages quoting them in the user's unit.
MachineDesign inPluginFrame(const MachineDesign& design, const Similarity& map);

// Lays the machine out for the stator profile: the rotor radius, the slots and the vane roots. Throws
// std::runtime_error, saying what to change, for a design that cannot be built: a vane without thickness,
// a tip arc narrower than the vane, a tip that comes to the stator anywhere over a turn (or, for a fluid
// mesh, sinks deeper into its slot at the smallest push than the mesh's slot-mouth chamfer takes, see
// slotChamferDepth), a vane wider than its sector, a push too large for the rotor to hold the roots,
// lengths not above 0, a vertex target outside kFewestVertices..kMostVertices.
MachineGeometry layOut(const MachineDesign& design, const Profile& profile);

inline constexpr long kFewestVertices = 1000;
inline constexpr long kMostVertices = 100'000'000;

// One surface of the generated mesh, a boundary of the case.
struct MachineSurface {
  std::string name;
  std::vector<glm::dvec3> points;
  std::vector<std::array<std::size_t, 3>> facets;
};

// The surfaces, in this order: vane0 .. vane5 (closed prisms, facets facing out of the vane, end caps at
// z = 0 and z = L), rotor (the rotor circle with its six slots, facets facing out of the rotor, open at
// both ends), stator (the profile's contour, facets facing the rotor). All are extruded along z in layers
// of one spacing, chosen so that the vertices number about `vertices` in all.
std::vector<MachineSurface> buildMachineMesh(const MachineGeometry& g, const Profile& profile, long vertices);

// The stator of a design as the case gets it, in the design's unit and frame: the profile file's table, or
// the eccentric circle.
Profile designProfile(const MachineDesign& design);

// How a generated case loads its machine.
struct CaseField {
  bool chambers = true;  // the chamber pressures; else a linear field across the machine
  double suction = 1e5;
  double discharge = 3e5;
  VaneSettings vanes{};  // the vanes as bodies, for the run's force balance
};

inline constexpr long kMachineSteps = 360;

// Writes case_profile.csv, mesh.ply and settings.json (one revolution in `steps` steps at the design's
// speed, the time step in seconds) into dir, creating it: the profile and the mesh in the design's unit and
// frame, the settings with the map onto the plug-in's machine and the layout in the plug-in's frame. They are
// written beside the folder's files first and put in their place once all three are whole. A folder that
// already holds any of the three files is refused (std::runtime_error) unless overwrite is set: it is
// someone's case; unless it is the incomplete case of a generate stopped while putting its files in place.
// The case's lock is taken before anything is written, so that no run of the case has its files replaced
// under it (std::runtime_error naming the run's process), and handed back: a demo keeps it through its run.
std::unique_ptr<CaseLock> writeMachineCase(const std::filesystem::path& dir, const MachineDesign& design,
                                           long steps, bool overwrite, const CaseField& field = {});
