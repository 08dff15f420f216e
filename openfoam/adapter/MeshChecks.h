// What the adapter refuses before the first step, in the words of fsi-host's check (model/MachineChecks.h):
// a stator profile the plug-in cannot read as its contour, vanes that do not fit the plug-in's machine, and
// a motion table written for other points. Each throws std::runtime_error naming the cause and what to do.
// Internal to the driver, on the driver's plain arrays: the solver side sees only VaneDriver.h.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/Sectors.h"

struct PointMotion;
struct MachineGeometry;
struct Profile;

namespace fsiFoam {

using Points = std::vector<std::array<double, 3>>;
using Pushes = std::array<double, machine::kVaneCount>;
// Element by element, the largest over processors (empty: one processor).
using CombineMax = std::function<void(std::vector<double>&)>;

// A table row may put its point this far from where the mesh has it at the start: far below the clearance,
// far above the rounding of the table's full-precision numbers.
inline constexpr double kTableTolerance = 1e-3 * machine::kClearance;

// The case's stator profile, caseRoot/case_profile.csv in the case's unit and frame, as the plug-in will
// read it mapped into its own (settings.json's map).
void checkCaseProfile(const std::string& caseRoot);

// The unit of the mesh and every vane centred on its axis, over all processors: vaneOf gives each local
// point's vane (-1: not on a moving patch).
void checkVaneShapes(const Points& points, const std::vector<unsigned long>& ids,
                     const std::vector<int>& vaneOf, const CombineMax& combineMax);

// Every vane's outermost points at the start found: the reference radius, or (timeZero) that plus the
// plug-in's time-0 push. reach and push are over all processors.
void checkVaneTips(const Pushes& reach, const Pushes& push, bool timeZero);

// Each local point where its row of `table` puts it at rotor angle 0 with the start pushes.
void checkMotionTable(const Points& points, const std::vector<unsigned long>& ids,
                      const std::vector<PointMotion>& rows, const Pushes& startPush,
                      const MachineGeometry& machine, const Profile& profile, const std::string& table);

}  // namespace fsiFoam
