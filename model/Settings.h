// The case's settings.json: how long to run, what moves, and the field handed to the plug-in each step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/MachineGeometry.h"
#include "model/Ports.h"
#include "model/Similarity.h"

// The field handed to the plug-in, evaluated at the vertices' current positions.
struct FieldSettings {
  enum class Kind {
    // p = reference + gradient . x
    Linear,
    // The pressures of a working pump: in each chamber between two vanes the suction level while the
    // chamber is open to the suction port, the discharge level while it is open to the discharge port;
    // under the rotor surface (in the slots, beneath the vanes) the suction level. Needs the machine.
    Chambers,
  };
  std::string name = "p";
  Kind kind = Kind::Linear;
  double reference = 0.0;
  glm::dvec3 gradient{0.0};
  double suction = 0.0;
  double discharge = 0.0;
  // The chamber field's discharge port; without one each chamber discharges while its volume falls.
  std::optional<PortArc> dischargePort;

  // The linear field's value.
  double at(const glm::dvec3& x) const { return reference + glm::dot(gradient, x); }
};

// The vanes as bodies, for the force balance a run of a generated machine makes of each vane every step.
struct VaneSettings {
  double density = 7850.0;    // kg/m3: steel
  double tipFriction = 0.1;   // Coulomb coefficient between a vane's tip and the stator
  double slotFriction = 0.1;  // between a vane and its slot's walls
  // The pressure in the slot under a vane, on its root face: the discharge or the suction level of the
  // field, or a number in Pa. A real rotor feeds its slots from one port or the other.
  enum class Back { Discharge, Suction, Value };
  Back back = Back::Discharge;
  double backValue = 0.0;  // Pa, for Back::Value
};

// More steps than this are refused: a run of them would not end in any useful time, and the step times
// would lose their precision long before.
inline constexpr long kMostSteps = 1'000'000'000;

struct Settings {
  double timeStep = 0.0;  // seconds per step; step s runs at time s * timeStep
  long steps = 0;         // steps after the initial placement at time 0
  // Names of the moving boundaries, which the plug-in moves; each may be a shell pattern ("vane*").
  std::vector<std::string> moving;
  // Names (or patterns) of the boundaries that turn rigidly with the rotor, which fsi-host moves itself.
  std::vector<std::string> rotating;
  FieldSettings field;
  // What a run writes besides the summary on the console.
  enum class Frames {
    Moving,  // the surfaces that move (by the plug-in or with the rotor) every frame, the others once
    All,     // every surface every frame, the static ones with the field of the moment
    None,
  };
  Frames frames = Frames::Moving;
  long frameEvery = 1;         // a frame every this many steps and at the last step; 0 writes none
  bool asciiFrames = false;    // readable text instead of compressed binary: for debugging, many times larger
  bool pictures = true;        // vanes.svg, chambers.svg
  bool tables = true;          // the CSV tables
  bool pluginConsole = false;  // the plug-in's report lines on the console too, not only in plugin.log
  bool writesFrames() const { return frames != Frames::None && frameEvery > 0; }
  // The machine the case was generated from, when it was, in the plug-in's frame (its lengths in plug-in
  // length units); a case drawn by hand has none, and its run answers only what its surfaces and profile
  // tell.
  std::optional<MachineGeometry> machine;
  VaneSettings vanes;
  // The case's unit, speed and direction and its scale onto the plug-in's machine ("unit", "rpm",
  // "direction", "scale"): the mesh, the profile and the field's gradient are in the case's unit and frame,
  // the time step in seconds.
  Similarity similarity;
};

// A settings file is a few lines; a larger one is some other file, refused before it fills the memory.
inline constexpr std::uintmax_t kMostSettingsBytes = 1 << 20;

// Reads and validates the file. Throws std::runtime_error naming the file and the offending setting for
// malformed JSON, a missing required setting, a value of the wrong type or range, and unknown keys, and for
// a file that is not a regular file or is larger than kMostSettingsBytes.
Settings readSettings(const std::filesystem::path& path);
Settings parseSettings(const std::string& text, const std::string& fileName);

// The settings as JSON text, the form readSettings reads.
std::string settingsText(const Settings& settings);
