// The machines the fluid mesh is tried on: the default design (rotor 1.64 in the sample stator, the vanes
// sliding far), one whose seal gap leaves a rotor of 1.2 (a low volume ratio), both in the plug-in's units,
// and the 50 mm pump engineers simulate, in millimetres, mapped onto the plug-in's frame.
#pragma once

#include <optional>
#include <string>

#include "host/design/Design.h"
#include "openfoam/motion/FluidMesh.h"

struct TestMachine {
  std::string name;
  double sealGap;
  // A machine in a unit of its own, mapped onto the plug-in's frame as fsi-host maps it; without one, the
  // sample stator circle in the plug-in's units with the seal gap above.
  std::optional<MachineDesign> own = std::nullopt;
};

inline MachineDesign designOf(const TestMachine& m) {
  if (m.own) return *m.own;
  MachineDesign d;
  d.circle = MachineDesign::Circle{};
  d.sealGap = m.sealGap;
  return d;
}

// --unit mm --rpm 1500 --stator-radius 25 --eccentricity 2 --thickness 2 --tip-radius 2 --length 30
// --seal-gap 0.2: its 2 mm tip arcs on 2 mm vanes put the tips' corners 0.27 mm below the apex, deeper than
// the seal gap, so that at the seal they sink into their slots.
inline MachineDesign pump50mm() {
  MachineDesign d;
  d.circle = MachineDesign::Circle{25.0, 2.0, 720};
  d.sealGap = 0.2;
  d.vaneThickness = 2.0;
  d.tipRadius = 2.0;
  d.axialLength = 30.0;
  d.unit = LengthUnit::Millimetre;
  d.rpm = 1500.0;
  return d;
}

// A machine as the fluid mesh gets it: the stator and the layout for a fluid mesh, in the plug-in's frame.
struct PluginMachine {
  Profile profile;
  MachineGeometry geometry;
};

inline PluginMachine inPluginFrame(const TestMachine& m) {
  MachineDesign d = designOf(m);
  d.fluidMesh = true;
  const Profile designed = designProfile(d);
  if (!m.own) return {designed, layOut(d, designed)};
  const Similarity map = designSimilarity(d, designed);
  const Profile profile = profileToPlugin(designed, map);
  return {profile, layOut(inPluginFrame(d, map), profile)};
}
