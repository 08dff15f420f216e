// The two machines the fluid mesh is tried on: the default design (rotor 1.64 in the sample stator, the
// vanes sliding far) and one whose seal gap leaves a rotor of 1.2 (a low volume ratio).
#pragma once

#include <string>

#include "host/design/Design.h"
#include "openfoam/motion/FluidMesh.h"

struct TestMachine {
  std::string name;
  double sealGap;
};

inline MachineDesign designOf(const TestMachine& m) {
  MachineDesign d;
  d.circle = MachineDesign::Circle{};
  d.sealGap = m.sealGap;
  return d;
}
