// The machine a case is generated from: one description, from which fsi-host lays out the stator, the rotor
// with its slots and the six vanes that the plug-in moves, and from which it answers the design questions
// (vane kinematics, chamber volumes, displacement, flow, torque).
//
// Lengths are in the mesh's own unit (the plug-in's reference radius is in it too), angles in radians.
#pragma once

#include <filesystem>
#include <optional>

#include "Profile.h"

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
};

// The machine as laid out for a profile: everything a generated case and its analysis need. It is kept in
// the case's settings (section "machine"), so that a run can answer for the machine it moves.
struct MachineGeometry {
  double rotorRadius = 0.0;
  double vaneThickness = 0.0;
  double tipRadius = 0.0;
  double axialLength = 0.0;
  double vaneRoot = 0.0;       // the unmoved vane's root, along its axis from the rotor axis
  double slotBottom = 0.0;     // the rotor slots' bottom, along the vane axis from the rotor axis
  double slotHalfWidth = 0.0;  // half the slot's width: the vane's half thickness and a running play
};
