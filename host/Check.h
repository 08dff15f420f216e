// The case check: everything in a case that would stop the plug-in or make it move the vanes wrongly,
// found before anything moves. `check` prints it; every run makes it first and stops on an error.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "Case.h"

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
// How many examples a problem lists.
inline constexpr std::size_t kExamples = 3;

CheckReport checkCase(const Case& c);

// The case summary, then one block per problem, then the verdict.
void printReport(std::ostream& out, const Case& c, const CheckReport& report);
