// The case check: everything in a case that would stop the plug-in or make it move the vanes wrongly,
// found before anything moves. `check` prints it; every run makes it first and stops on an error.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/Case.h"
#include "model/Sectors.h"

struct Problem {
  bool error = true;  // false: a warning, the case can still run
  std::string what;   // what is wrong, without the count
  std::size_t count = 0;
  std::vector<std::string> examples;  // the first few
};

struct CheckReport {
  std::vector<Problem> problems;
  std::size_t errors() const;
  bool canRun() const { return errors() == 0; }
};

// Vertices closer than this to a sector edge, in radians, are on the edge: the plug-in's vane for them
// follows from rounding.
inline constexpr double kSectorEdgeTolerance = 1e-6;
// A profile spans one full turn when its last abscissa lies this close to the first plus 2 pi.
inline constexpr double kTurnTolerance = 1e-6;
// The outermost vertices of a vane lie this close to the reference radius along the vane's axis, and its
// vertices' angular spread is centred on the axis to within this much sideways at that radius.
inline constexpr double kTipTolerance = 0.01 * machine::kClearance;
// Lengths (of the mesh or the profile) this many times the machine's size, or its fraction, are in another
// unit.
inline constexpr double kUnitRatio = 30.0;
// Neighbouring profile radii whose ratio exceeds this are a jump, not a contour.
inline constexpr double kProfileJump = 1.5;
// Profile radii beyond this many times the largest radius of the static surfaces lie outside the machine.
inline constexpr double kProfileReach = 1.5;
// Profile radii beyond this many times the reference radius have overflowed (a value read as the largest
// double, or a slip of many digits).
inline constexpr double kProfileOverflow = 1e6;
// A profile whose angles span this close to 360 is in degrees.
inline constexpr double kDegreesTolerance = 1.0;
// Rotor turn per time step, in degrees, above which the motion between steps is coarse (a warning). Beyond
// half a turn per step the run means nothing (an error): the turn from one step to the next reads as a
// shorter one backwards.
inline constexpr double kStepWarnDegrees = 5.0;
// The load arithmetic's room: the largest load the field could give (its largest value over the surfaces
// times their area, and times their reach for a torque) must stay this far below the largest double, so that
// its sums on the way (a facet's mean of three corner values, the sum over a boundary) stay finite too.
inline constexpr double kLoadHeadroom = 1e6;
// How many examples a problem lists.
inline constexpr std::size_t kExamples = 3;

CheckReport checkCase(const Case& c);

// What the check says of a stator profile on its own (not ascending, not one turn, in degrees, in another
// unit, ...), before any surface is drawn for it; file is the name its messages give the table.
CheckReport checkProfileTable(const Profile& profile, const std::string& file);

// The case summary, then one block per problem, then the verdict.
void printReport(std::ostream& out, const Case& c, const CheckReport& report);
// One block per problem, as the report lists them.
void printProblems(std::ostream& out, const CheckReport& report);
