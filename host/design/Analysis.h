// The design answers for the machine a case moves, from its stator profile and its geometry alone: how far
// and how fast each vane slides, what each chamber holds and how fast that changes, the displacement per
// revolution and the delivery flow with its ripple.
//
// Everything follows the profile table as the plug-in follows it (linear between rows, periodic), with
// slopes from the rows themselves: the moved positions come from a piecewise-linear table, so differences
// of them would give kinks, not derivatives. Lengths in the mesh unit, time in the host's time unit, angles
// in radians unless a name says degrees.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "host/design/Design.h"
#include "model/Ports.h"
#include "model/Profile.h"
#include "model/Sectors.h"

// The stator radius r(theta) and its first two derivatives. The derivatives at the rows come from central
// differences over the periodic table (uneven spacing allowed), and are linear between rows as r is.
class ProfileCurve {
 public:
  explicit ProfileCurve(const Profile& profile);

  double radius(double theta) const { return profile_.radius(theta); }  // exactly the plug-in's value
  double slope(double theta) const;                                     // dr/dtheta
  double bend(double theta) const;                                      // d2r/dtheta2
  // The integral of r^2 from `from` to `to` (any two angles, any number of turns apart), exact for the
  // piecewise-linear r.
  double squareIntegral(double from, double to) const;
  const Profile& profile() const { return profile_; }

 private:
  struct Place {
    std::size_t row;  // the segment ends at this row and begins at the one before (row 0: the first segment)
    double theta;     // the angle brought into the table
    double turns;     // whole periods taken off
  };
  Place locate(double theta) const;
  double between(const std::vector<double>& values, const Place& p) const;

  Profile profile_;
  std::vector<double> slopes_, bends_;
  std::vector<double> squares_;  // integral of r^2 from the first row to each row
  double period_ = 0.0;
};

// One vane at one rotor angle. The vane's apex sits the plug-in's clearance inside the stator on its axis.
struct VaneKinematics {
  double offset = 0.0;         // slide along its axis from the unmoved vane: r - clearance - reference radius
  double velocity = 0.0;       // d offset / dt = omega r'
  double acceleration = 0.0;   // omega^2 r''
  double pressureAngle = 0.0;  // degrees, between the vane's axis and the stator's normal: atan(|r'| / r)
  double slidingSpeed = 0.0;   // of the tip along the stator: omega sqrt(r^2 + r'^2)
};

// Vane k (0..5) at rotor angle alpha, its axis at polar angle k * pitch + alpha.
VaneKinematics vaneKinematics(const ProfileCurve& curve, int vane, double alpha);

// The part of a vane's cross-section outside the rotor circle, for an apex at radius `apex` on its axis: the
// vane is bounded by its sides at half its thickness either side of the axis, by its tip arc (centred on the
// axis, through the apex) and by the rotor circle below. The tip radius is taken to be below the rotor's
// and at least half the thickness.
struct ExposedArea {
  double area = 0.0;
  double slope = 0.0;  // d area / d apex: the vane's width where it leaves the rotor
};
ExposedArea vaneExposedArea(const MachineGeometry& machine, double apex);

struct ChamberState {
  double volume = 0.0;
  double rate = 0.0;  // d volume / dt
  bool discharging = false;
};

struct MachineState {
  double angle = 0.0;  // of the rotor
  std::array<ChamberState, machine::kVaneCount> chambers;
  double deliveryFlow = 0.0;  // -d volume / dt summed over the discharging chambers
};

// Chamber k lies between vane k's axis and vane k+1's (vane k+1 leads), between the rotor circle and the
// stator, over the axial length, less half of each bounding vane's exposed part; the tip gap is counted in.
class MachineAnalysis {
 public:
  // The chambers open to discharge through the given port's arc, or, without one, each while its volume
  // falls (model/Ports.h).
  MachineAnalysis(const Profile& profile, const MachineGeometry& machine,
                  const std::optional<PortArc>& dischargePort = std::nullopt);

  MachineState at(double alpha) const { return at(alpha, alpha); }
  // The chambers at rotor angle alpha with the ports as they stand at rotor angle portsAlpha: the two differ
  // only to take the flow's limit from one side of a port's opening.
  MachineState at(double alpha, double portsAlpha) const;
  double chamberVolume(int chamber, double alpha) const;
  // Which chambers are open to discharge at rotor angle alpha; none at an angle that is not a number. A
  // chamber whose volume stands still (both its vanes on an arc of one radius) is taken to be on suction.
  std::array<bool, machine::kVaneCount> discharging(double alpha) const;

  const ProfileCurve& curve() const { return curve_; }
  const MachineGeometry& machine() const { return machine_; }
  // The port's arc the chambers open to discharge through; none when they follow their volumes.
  const std::optional<PortArc>& dischargePort() const { return port_; }

 private:
  // A vane at one rotor angle, as the chambers either side of it see it.
  struct Bound {
    double radius = 0.0, slope = 0.0;  // the stator's on the vane's axis
    ExposedArea exposed;
  };
  std::array<Bound, machine::kVaneCount> bounds(double alpha) const;
  // d volume / dt of the chamber between those two vanes.
  double rate(const Bound& trailing, const Bound& leading) const;
  bool open(int chamber, double alpha, double rate) const;

  ProfileCurve curve_;
  MachineGeometry machine_;
  std::optional<PortArc> port_;
  // Rates closer to 0 than this are a volume standing still, their sign rounding: far below any rate of a
  // chamber that moves, far above the rounding of one that does not.
  double stillRate_ = 0.0;
};

// One revolution sampled at a fixed rotor-angle step, whatever the run's steps.
struct Revolution {
  // Ascending in angle from 0 to a full turn. Besides the even steps, at each port's opening or closing the
  // flow's limit from before it and its value there, both at that angle: the flow jumps there when a port's
  // arc switches a chamber whose volume moves, and turns a corner when the chamber follows its volume,
  // switching as its rate passes 0.
  std::vector<MachineState> samples;
  // Sum over the chambers of their volume decreases over the turn (of max(-dV, 0)): what the chambers
  // deliver with ports that follow them, once per turn on a one-lobe stator, once per lobe on another.
  double displacement = 0.0;
  double meanFlow = 0.0;  // over the revolution, per time unit
  double leastFlow = 0.0, mostFlow = 0.0;

  // (most - least) / mean; 0 when no flow.
  double ripple() const { return meanFlow != 0.0 ? (mostFlow - leastFlow) / meanFlow : 0.0; }
};

inline constexpr double kRevolutionStep = machine::kFullTurn / 3600;  // 0.1 degree

Revolution sampleRevolution(const MachineAnalysis& analysis, double step = kRevolutionStep);
