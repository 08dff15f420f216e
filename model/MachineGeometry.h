// The machine as laid out for a profile: everything a generated case, its analysis and its fluid mesh
// need, lengths in the mesh's unit. It is kept in the case's settings (section "machine"), so that a run can
// answer for the machine it moves.
#pragma once

struct MachineGeometry {
  double rotorRadius = 0.0;
  double vaneThickness = 0.0;
  double tipRadius = 0.0;
  double axialLength = 0.0;
  double vaneRoot = 0.0;       // the unmoved vane's root, along its axis from the rotor axis
  double slotBottom = 0.0;     // the rotor slots' bottom, along the vane axis from the rotor axis
  double slotHalfWidth = 0.0;  // half the slot's width: the vane's half thickness and a running play
};

// The vane's own tip arc: how far either side of the vane's axis it reaches, in radians about its centre,
// and where its ends meet the vane's sides, along the axis (unmoved).
double tipHalfAngle(const MachineGeometry& g);
double tipCornerAlong(const MachineGeometry& g);

// The fluid mesh's chamfer at each slot's mouth, for a stator whose smallest radius is `smallestStator`:
// how far below the rotor circle, along the vane's side, the mesh's rotor wall meets the vane. A tip whose
// corners sink into the slot at the seal (a round tip on a thick vane over a tight seal) would leave the
// cells on the vane's side no height there; a real rotor's slot mouth is chamfered, and the mesh's is cut
// so that the corners' lowest level stands half the seal gap above the chamfer's foot. 0 where the corners
// stay that far out of the rotor anyway: the mesh is then the plain rotor circle.
double slotChamferDepth(const MachineGeometry& g, double smallestStator);
// The deepest chamfer the fluid mesh cuts: half the vane's thickness, a slot's mouth eased, not a pocket.
double deepestSlotChamfer(const MachineGeometry& g);
