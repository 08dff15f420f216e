/*
 * Judges a mesh from its faces and point positions alone. Each face is first reduced to a centre
 * and an area vector; a pass over the cells' faces then gives rough cell centres, and a second
 * builds volumes, true centres and closure from pyramids about them. Non-orthogonality and
 * skewness need those true centres, so they come after, while the convexity test reads only the
 * points.
 */
#include "openfoam/motion/MeshQuality.h"

#include <algorithm>
#include <cmath>

namespace {

struct FaceGeometry {
  glm::dvec3 centre{0.0}, area{0.0};
};

// A face's centre and area vector from the triangles about its point average, as the solver forms them.
FaceGeometry faceGeometry(const std::vector<std::size_t>& f, const std::vector<glm::dvec3>& x) {
  glm::dvec3 mean{0.0};
  for (std::size_t p : f) mean += x[p];
  mean /= static_cast<double>(f.size());
  glm::dvec3 sumN{0.0}, sumAc{0.0};
  double sumA = 0.0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const glm::dvec3 &a = x[f[i]], &b = x[f[(i + 1) % f.size()]];
    const glm::dvec3 c = a + b + mean;
    // The cross product is twice the triangle's area and c is three times its centroid, hence the
    // 0.5 and the 3.0 below.
    const glm::dvec3 n = glm::cross(b - a, mean - a);
    const double area = glm::length(n);
    sumN += n;
    sumA += area;
    sumAc += area * c;
  }
  FaceGeometry g;
  g.centre = sumA > 0 ? sumAc / (3.0 * sumA) : mean;
  g.area = 0.5 * sumN;
  return g;
}

// sv runs from where the line along d through the owner's centre meets the face's plane to the
// face's centre. With d = (1,0,0), the face centre at (0.5,0.1,0) from the owner, normal x and a
// half-width of 0.5 along y, sv is 0.1 long, fd = max(0.2, 0.5) and the result 0.2.
double skewness(const FaceGeometry& face, const std::vector<std::size_t>& f, const std::vector<glm::dvec3>& x,
                glm::dvec3 ownerCentre, glm::dvec3 d) {
  constexpr double kRootVSmall = 1e-150;
  const glm::dvec3 cpf = face.centre - ownerCentre;
  const glm::dvec3 sv = cpf - (glm::dot(face.area, cpf) / (glm::dot(face.area, d) + kRootVSmall)) * d;
  const glm::dvec3 svHat = sv / (glm::length(sv) + kRootVSmall);
  double fd = 0.2 * glm::length(d) + kRootVSmall;
  for (std::size_t p : f) fd = std::max(fd, std::abs(glm::dot(svHat, x[p] - face.centre)));
  return glm::length(sv) / fd;
}

}  // namespace

MeshQuality measure(const PolyMeshData& mesh, const std::vector<glm::dvec3>& x) {
  const std::size_t faceCount = mesh.faces.size(), internal = mesh.neighbour.size();
  std::size_t cellCount = 0;
  // Neighbours are not consulted, so the highest-numbered cell must own a face; as owner <
  // neighbour, that is a boundary face.
  for (std::size_t o : mesh.owner) cellCount = std::max(cellCount, o + 1);
  std::vector<FaceGeometry> faces(faceCount);
  for (std::size_t f = 0; f < faceCount; ++f) faces[f] = faceGeometry(mesh.faces[f], x);

  // Cell centres from the pyramids on each face about the faces' mean centre.
  std::vector<glm::dvec3> estimate(cellCount, glm::dvec3(0.0));
  std::vector<int> count(cellCount, 0);
  // The sign turns the area vector outward for the cell visited, since it points from owner to
  // neighbour.
  const auto eachSide = [&](auto visit) {
    for (std::size_t f = 0; f < faceCount; ++f) {
      visit(f, mesh.owner[f], 1.0);
      if (f < internal) visit(f, mesh.neighbour[f], -1.0);
    }
  };
  eachSide([&](std::size_t f, std::size_t c, double) {
    estimate[c] += faces[f].centre;
    ++count[c];
  });
  for (std::size_t c = 0; c < cellCount; ++c) estimate[c] /= static_cast<double>(count[c]);
  std::vector<double> volume(cellCount, 0.0), largestFace(cellCount, 0.0);
  std::vector<glm::dvec3> weighted(cellCount, glm::dvec3(0.0)), closure(cellCount, glm::dvec3(0.0));
  MeshQuality q;
  eachSide([&](std::size_t f, std::size_t c, double sign) {
    // Three times the pyramid's volume; the third cancels in the centre and is applied to
    // smallestVolume.
    const double pyramid = sign * glm::dot(faces[f].area, faces[f].centre - estimate[c]);
    // Written negated so that NaN counts too.
    if (!(pyramid > 0)) ++q.wrongFaces;
    volume[c] += pyramid;
    // A pyramid's centroid lies a quarter of the way from base to apex.
    weighted[c] += pyramid * (0.75 * faces[f].centre + 0.25 * estimate[c]);
    closure[c] += sign * faces[f].area;
    largestFace[c] = std::max(largestFace[c], glm::length(faces[f].area));
  });
  std::vector<glm::dvec3> centre(cellCount);
  q.smallestVolume = INFINITY;
  for (std::size_t c = 0; c < cellCount; ++c) {
    centre[c] = std::abs(volume[c]) > 0 ? weighted[c] / volume[c] : estimate[c];
    q.smallestVolume = std::min(q.smallestVolume, volume[c] / 3.0);
    q.largestOpenness = std::max(q.largestOpenness, glm::length(closure[c]) / largestFace[c]);
  }

  for (std::size_t f = 0; f < faceCount; ++f) {
    const glm::dvec3 own = centre[mesh.owner[f]];
    glm::dvec3 d;
    if (f < internal) {
      d = centre[mesh.neighbour[f]] - own;
      const double c = glm::dot(d, faces[f].area) / (glm::length(d) * glm::length(faces[f].area));
      // Rounding can push the cosine just past 1, where acos gives NaN.
      const double angle = machine::degrees(std::acos(std::clamp(c, -1.0, 1.0)));
      q.worstNonOrthogonality = std::max(q.worstNonOrthogonality, angle);
    } else {
      const glm::dvec3 n = faces[f].area / glm::length(faces[f].area);
      // Without a neighbour, d is the owner centre's perpendicular distance to the face.
      d = n * glm::dot(n, faces[f].centre - own);
    }
    q.worstSkewness = std::max(q.worstSkewness, skewness(faces[f], mesh.faces[f], x, own, d));
  }

  // The faces at z = 0 of the empty patch face -z: seen from +z their points turn clockwise.
  for (const auto& patch : mesh.patches) {
    if (patch.type != "empty") continue;
    for (std::size_t f = patch.start; f < patch.start + patch.size; ++f) {
      const auto& p = mesh.faces[f];
      if (x[p[0]].z != 0.0) continue;
      bool convex = true;
      for (std::size_t i = 0; i < p.size(); ++i) {
        const glm::dvec3 &a = x[p[i]], &b = x[p[(i + 1) % p.size()]], &c = x[p[(i + 2) % p.size()]];
        // Negative for a clockwise turn: (0,0), (0,1), (1,1) gives 0*0 - 1*1 = -1. Collinear
        // points give 0 and fail.
        const double turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        if (!(turn < 0)) convex = false;
      }
      if (!convex) ++q.concaveCells;
    }
  }
  return q;
}
