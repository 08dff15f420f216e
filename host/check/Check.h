// The case check (its profile and vane checks shared with the OpenFOAM adapter, model/MachineChecks.h):
// everything in a case that would stop the plug-in or make it move the vanes wrongly,
// found before anything moves. `check` prints it; every run makes it first and stops on an error.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/Case.h"
#include "model/MachineChecks.h"
#include "model/Sectors.h"

// Vertices closer than this to a sector edge, in radians, are on the edge: the plug-in's vane for them
// follows from rounding.
inline constexpr double kSectorEdgeTolerance = 1e-6;
// Rotor turn per time step, in degrees, above which the motion between steps is coarse (a warning). Beyond
// half a turn per step the run means nothing (an error): the turn from one step to the next reads as a
// shorter one backwards.
inline constexpr double kStepWarnDegrees = 5.0;
// The load arithmetic's room: the largest load the field could give (its largest value over the surfaces
// times their area, and times their reach for a torque) must stay this far below the largest double, so that
// its sums on the way (a facet's mean of three corner values, the sum over a boundary) stay finite too.
inline constexpr double kLoadHeadroom = 1e6;

CheckReport checkCase(const Case& c);

// The mesh's figures the report's summary gives, taken while the mesh is whole.
struct MeshCounts {
  std::size_t boundaries = 0, moving = 0, movingVertices = 0, vertices = 0, facets = 0;
};
MeshCounts meshCounts(const SurfaceMesh& mesh);

// The case summary, then one block per problem, then the verdict: of the case's mesh, or of the one counted.
void printReport(std::ostream& out, const Case& c, const CheckReport& report);
void printReport(std::ostream& out, const Case& c, const MeshCounts& mesh, const CheckReport& report);
// One block per problem, as the report lists them.
void printProblems(std::ostream& out, const CheckReport& report);
