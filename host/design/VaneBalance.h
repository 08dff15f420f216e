// How each vane is held as it slides: the quasi-static force balance of a vane in its radial slot, in the
// rotor's frame turning at a constant speed, from the loads of the field on it and its own inertia.
//
// The vane is a rigid body sliding along its axis. Its forces, in the vane's frame (along its axis outward,
// across it positive ahead in the turn):
//   - the field's load on its moved surfaces, with the root face's share at the slot's back pressure
//     (the caller's load);
//   - the stator's reaction on the tip, N along minus the contact normal at the rounded tip's real contact
//     point (TipContact.h), and its Coulomb friction mu_tip |N| along the contact's tangent against the tip's
//     sliding along the stator;
//   - the slot's two reactions, lumped at two points as a cocked vane bears on its slot: the trailing one at
//     the slot's mouth (the rotor radius), on the trailing wall, pushing the vane ahead; the leading one at
//     the vane's root end, on the leading wall, pushing it back (each positive so; a negative one bears on
//     the other wall), each with its Coulomb friction mu_slot |Q| along the axis against the slide, at the
//     face it bears on;
// and it has the acceleration of a point sliding along a turning radius: m (s'' - w^2 s_c) along, and
// m (2 w s' - w^2 y_c) across (the Coriolis part; the turn's own, m s_c w', is 0 at constant speed). About
// its centroid its moment is 0: it turns at the rotor's constant speed. Three equations, three unknowns
// (N and the two slot reactions), linear once the friction's directions are known: the slot friction's from
// the slide velocity's sign (none at a standstill, the static case), the tip's from its sliding, and the
// faces and senses from the reactions' signs, which the solve finds consistent.
#pragma once

#include <array>
#include <cstddef>
#include <glm/glm.hpp>
#include <vector>

// A closed surface's volume and centroid, by the divergence theorem: the signed tetrahedra from the origin
// to each facet, the facets facing out of the solid.
struct SolidBody {
  double volume = 0.0;
  glm::dvec3 centroid{0.0};
};
SolidBody solidBody(const std::vector<glm::dvec3>& points,
                    const std::vector<std::array<std::size_t, 3>>& facets);

// One vane at one step, in SI, its positions in the vane's frame from the rotor axis (along, across).
struct VaneBalanceInput {
  double mass = 0.0;
  glm::dvec2 centroid{0.0};
  double omega = 0.0;  // the rotor's speed, > 0 in the sense "across" points to
  double slideSpeed = 0.0, slideAcceleration = 0.0;
  // The load on the vane besides its contacts: force, and its moment about the rotor axis.
  glm::dvec2 load{0.0};
  double loadTorque = 0.0;
  glm::dvec2 contactPoint{0.0};
  glm::dvec2 contactNormal{1.0, 0.0};  // unit, from the tip to the stator
  double mouth = 0.0;                  // along the axis: the slot's mouth, where the trailing reaction acts
  double root = 0.0;                   // along the axis: the vane's root end, where the leading reaction acts
  double halfThickness = 0.0;          // the faces the reactions bear on
  double tipFriction = 0.0, slotFriction = 0.0;
};

struct VaneBalance {
  double tip = 0.0;       // the stator's normal force on the tip: negative where the tip would leave it
  double trailing = 0.0;  // at the slot's mouth, on the trailing wall, pushing the vane ahead
  double leading = 0.0;   // at the vane's root end, on the leading wall, pushing it back
  double tipFrictionPower = 0.0, slotFrictionPower = 0.0;  // W: mu |force| |sliding speed|
  // The moment of the slot's forces on the vane (the reactions and their friction) about the rotor axis:
  // what the rotor gives the vane, so what the shaft gives the vanes.
  double slotTorque = 0.0;
  double frictionPower() const { return tipFrictionPower + slotFrictionPower; }
};

// Slides slower than this fraction of the centroid's turning speed are a standstill: the static case,
// without slot friction, where the slide's sign is rounding.
inline constexpr double kStandstill = 1e-9;

VaneBalance solveVaneBalance(const VaneBalanceInput& in);
