// Where a vane's rounded tip really meets the stator. The plug-in slides each vane as if its tip touched the
// stator on its axis: its apex sits the clearance inside the contour there. The tip is a circular arc, so
// wherever the contour slopes the arc comes closest to it off the axis, along a normal that is not the
// contour's normal on the axis: that point carries the seal and the stator's reaction, and its normal is the
// vane's real pressure angle.
//
// Lengths in the mesh unit, angles in radians unless a name says degrees. The stator is the profile table as
// the plug-in reads it (linear in r between rows, periodic).
#pragma once

#include <glm/glm.hpp>

#include "model/MachineGeometry.h"
#include "model/Profile.h"

struct TipContact {
  double offset = 0.0;  // of the contact point across the tip from the vane's axis, + counter-clockwise
  double gap = 0.0;     // from the tip to the stator, along the stator's normal (< 0: they overlap)
  double pressureAngle = 0.0;  // degrees, between the vane's axis and the contact normal
  bool atCorner = false;       // the arc does not face the nearest stator point: its end, the corner, does
  glm::dvec2 point{0.0};       // the contact point on the tip
  glm::dvec2 stator{0.0};      // the stator point nearest to it
  glm::dvec2 normal{0.0};      // unit, from the tip to the stator
};

// Vane k (0..5) at rotor angle alpha, slid `offset` along its axis (polar angle k * pitch + alpha) from its
// unmoved place: its apex at the reference radius plus offset, the tip arc's centre the tip radius inside
// that, the arc reaching tipHalfAngle either side of the axis about its centre. The contact is the arc
// point nearest the stator: the one facing the stator point nearest the arc's centre, or, when the arc does
// not reach round to face it, the arc's end on that side.
TipContact tipContact(const Profile& profile, const MachineGeometry& machine, int vane, double alpha,
                      double offset);

// The point of the stator contour nearest x among the polar angles within `halfWidth` of `around`.
struct StatorPoint {
  double theta = 0.0;  // as searched: within halfWidth of around, not brought into the table
  glm::dvec2 at{0.0};
  double distance = 0.0;
};
StatorPoint nearestStatorPoint(const Profile& profile, glm::dvec2 x, double around, double halfWidth);
