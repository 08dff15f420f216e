// The cell quality measures a finite-volume solver's mesh check applies (OpenFOAM's checkMesh), computed the
// way it computes them, so that a mesh and its motion can be judged over a turn without the solver.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "openfoam/motion/FluidMesh.h"

struct MeshQuality {
  double smallestVolume = 0.0;         // of a cell
  double largestOpenness = 0.0;        // |sum of a cell's outward face area vectors| / its largest face area
  double worstNonOrthogonality = 0.0;  // degrees, internal faces
  double worstSkewness = 0.0;          // every face
  long concaveCells = 0;               // cells whose z = 0 face is not strictly convex (or turns clockwise)
  long wrongFaces = 0;                 // faces pointing into their owner (internal: away from the neighbour)

  // checkMesh's limits: 70 degrees, skewness 4.
  bool valid() const {
    return smallestVolume > 0 && concaveCells == 0 && wrongFaces == 0 && worstNonOrthogonality < 70.0 &&
           worstSkewness < 4.0;
  }
};

// The measures of the mesh's cells with its points at `points`.
MeshQuality measure(const PolyMeshData& mesh, const std::vector<glm::dvec3>& points);
