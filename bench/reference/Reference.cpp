/*
 * Moves the vertices of a six-vane mesh by offsets taken from a profile table, and integrates
 * field values over its boundaries. All data lives in the State the caller passes.
 * registerSurfaceMesh has to come first, as it fills the ID maps, triangles, profile and vane
 * numbers; registerBoundary then collects a boundary's vertex IDs, whose count tells
 * updateVertices and setLoad how many array entries to read. updateVertices writes moved points to
 * the caller's arrays and leaves the mx, my and mz that areaIntegral reads as they were.
 */
#include "Reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <locale>
#include <sstream>

namespace reference {
namespace {

const glm::dmat4 Identity(1.0);
const glm::dvec3 rot_axis(0.0, 0.0, 1.0);

// Keeps the low 32 bits, so IDs above the int range turn negative: 4294967295 becomes -1. Map
// lookups by host ID must go through here to match the stored keys.
int key(unsigned long hostID) {
  return static_cast<int>(static_cast<unsigned int>(hostID));
}

bool isWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && isWhitespace(s[begin])) ++begin;
  while (end > begin && isWhitespace(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Text with no leading number gives 0, and whatever follows the number is ignored: "1.7 m" reads
// as 1.7.
double number(const std::string& field) {
  double value = 0.0;
  std::istringstream in(field);
  in >> value;
  return value;
}

// x = a + fmod(x - a, p), one period up if that lands below a.
double remainderIntoPeriod(double x, double a, double p) {
  double r = a + std::fmod(x - a, p);
  // fmod keeps the sign of x - a: with a = 0 and p = 6, x = -1 leaves -1, which becomes 5.
  if (r < a) r = r + p;
  return r;
}

// A line of the diagnostics: the default number format of a stream, whatever the host's locale.
struct Line {
  std::ostringstream text;
  Line() { text.imbue(std::locale::classic()); }
  template <typename T>
  Line& operator<<(const T& piece) {
    text << piece;
    return *this;
  }
  void appendTo(std::string& console) const { console += text.str() + "\n"; }
};

std::string pointText(const glm::dvec4& p) {
  // %f prints up to 317 characters for the largest doubles, so four of them need nearly 1300.
  char text[1600];
  std::snprintf(text, sizeof text, "dvec4(%f, %f, %f, %f)", p.x, p.y, p.z, p.w);
  return text;
}

double degrees(double radians) {
  return radians * 180.0 / 3.141592653589793;
}

}  // namespace

// A file that can't be opened gives an empty table, which interpolate reads as 0 everywhere.
Table readTable(const std::string& fileName) {
  Table table;
  std::ifstream file(fileName, std::ios::in);
  if (!file.is_open()) return table;
  std::string line;
  std::getline(file, line);  // the header, whatever it holds
  while (std::getline(file, line)) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream record(line);
    while (std::getline(record, field, ',')) fields.push_back(trimmed(field));
    // Skips blank and one-column lines before either push, which keeps the two columns equally
    // long.
    if (fields.size() < 2) continue;
    table.xValues.push_back(number(fields[0]));
    table.yValues.push_back(number(fields[1]));
  }
  return table;
}

// Shifts x by whole periods into the table, then interpolates between the first row whose x is not
// below it and the row before. The search relies on ascending xValues. For rows (0, 2) and
// (3.14159, 1.7), x = 1 gives about 1.9045. Queries above the last row wrap only in rangeMode 2;
// otherwise the last segment is extended.
double Table::interpolate(double x) const {
  // A table edited from outside is read as far as both columns go.
  const std::size_t n = std::min(xValues.size(), yValues.size());
  if (n == 0) return 0.0;
  if (n == 1) return yValues[0];
  const double a = xValues[0];
  const double b = xValues[n - 1];
  const double p = b - a;
  // Whole periods can bring only a finite query into range, and only with a positive period.
  if ((x < a || (x > b && rangeMode == 2)) && p > 0 && std::isfinite(x)) {
    // Far outside: one remainder instead of a million shifts.
    if ((a - x) / p > 1e6 || (x - b) / p > 1e6) x = remainderIntoPeriod(x, a, p);
    // When p is too small against x to change it, shifting would loop forever; one remainder
    // replaces it and ends the shifting.
    bool stalled = false;
    // Rounding can carry x from below a to just above b and back again, so the number of passes is
    // bounded.
    for (int pass = 0; pass < 4 && !stalled; ++pass) {
      while (x < a && !stalled) {
        if (x + p == x) {
          x = remainderIntoPeriod(x, a, p);
          stalled = true;
        } else {
          x = x + p;
        }
      }
      while (x > b && !stalled) {
        if (x - p == x) {
          x = remainderIntoPeriod(x, a, p);
          stalled = true;
        } else {
          x = x - p;
        }
      }
      if (!(x < a || (x > b && rangeMode == 2))) break;
    }
  }
  // The negated comparison is also true for NaN, which therefore runs to the end, uses the last
  // segment and comes out as NaN.
  std::size_t i = 0;
  while (i < n && !(x <= xValues[i])) ++i;
  if (i == n) i = n - 1;
  if (i == 0) return (x - xValues[0]) / (xValues[1] - xValues[0]) * (yValues[1] - yValues[0]) + yValues[0];
  return (x - xValues[i]) / (xValues[i - 1] - xValues[i]) * (yValues[i - 1] - yValues[i]) + yValues[i];
}

// Sine of the angle between the vane's direction, thetaVane + tilt, and the line from the vane's
// point at radius to the profile point at theta. It is zero when the profile point lies on the
// vane's line.
double Func::operator()(double theta) const {
  const double r = table->interpolate(theta);
  const double dx = std::cos(theta) * r - std::cos(thetaVane) * radius;
  const double dy = r * std::sin(theta) - std::sin(thetaVane) * radius;
  const double phi = thetaVane + tilt;
  return (std::cos(phi) * dy - std::sin(phi) * dx) / std::sqrt(dx * dx + dy * dy);
}

// Newton's method on |F|, with the slope from a forward difference of 1e-8. Returns 0 once |F| is
// below tol, or 8 when the slope is unusable or the eighth step is reached. theta is updated in
// place, so after an 8 it holds the last step taken.
int solve(const Func& f, double& theta, double tol, std::string* console) {
  auto magnitude = [&f](double t) {
    const double F = f(t);
    return std::sqrt(F * F);
  };
  double g = magnitude(theta);
  int k = 0;
  while (true) {
    if (console) (Line() << "F(" << theta << ")=" << g).appendTo(*console);
    if (tol > g) return 0;
    const double q = (magnitude(theta + 1e-8) - g) / 1e-8;
    const double next = theta - g / q;
    // Tested before theta is assigned, so a flat slope or a NaN from F never overwrites the last
    // finite angle.
    if (q == 0 || !std::isfinite(next)) return 8;
    theta = next;
    g = magnitude(theta);
    k = k + 1;
    if (k == 8) return 8;
  }
}

// The result's length is twice the triangle's area and its direction follows the vertex order:
// swapping two points flips the normal, and with it the sign of the facet's load.
glm::dvec3 crossProduct(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2) {
  const glm::dvec3 e1 = p1 - p0;
  const glm::dvec3 e2 = p2 - p0;
  glm::dvec3 c;
  c.x = e1.y * e2.z - e2.y * e1.z;
  c.y = e1.z * e2.x - e2.z * e1.x;
  c.z = e1.x * e2.y - e1.y * e2.x;
  return c;
}

double getArea(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2) {
  const glm::dvec3 c = crossProduct(p0, p1, p2);
  return 0.5 * std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
}

glm::dvec3 getNormal(glm::dvec3 p0, glm::dvec3 p1, glm::dvec3 p2) {
  const glm::dvec3 c = crossProduct(p0, p1, p2);
  const double r = 1.0 / std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
  return glm::dvec3(c.x * r, c.y * r, c.z * r);
}

void registerSurfaceMesh(State& s, const std::string& profileFile, unsigned long nVertices,
                         const unsigned long* vertexIDs, const double* x, const double* y, const double* z,
                         unsigned long nTriangles, const int* connectivity) {
  // Coordinates are stored by position in the host's arrays. connectivity refers to these
  // positions, not to vertex IDs, which is why later code goes through indexToID.
  s.sx.resize(nVertices);
  s.sy.resize(nVertices);
  s.sz.resize(nVertices);
  s.mx.resize(nVertices);
  s.my.resize(nVertices);
  s.mz.resize(nVertices);
  s.triangles.reserve(nTriangles);
  for (unsigned long i = 0; i < nVertices; ++i) {
    s.sx[i] = x[i];
    s.mx[i] = x[i];
    s.sy[i] = y[i];
    s.my[i] = y[i];
    s.sz[i] = z[i];
    s.mz[i] = z[i];
    const int id = key(vertexIDs[i]);
    const int index = static_cast<int>(i);
    s.indexToID[index] = id;
    s.idToIndex[id] = index;
  }
  for (unsigned long t = 0; t < nTriangles; ++t) {
    std::vector<int> tri{connectivity[3 * t], connectivity[3 * t + 1], connectivity[3 * t + 2]};
    s.triangles.push_back(tri);
  }
  s.offsetTable = readTable(profileFile);
  // Has to follow readTable, which replaces the whole table. The vane angles grow with time, so
  // they must wrap past the profile's last row.
  s.offsetTable.rangeMode = 2;
  // Turns the mesh back by t sixths of a circle and claims the vertices that land within 30
  // degrees of the x axis. A vertex at 125 degrees lands at 5 degrees for t = 2 and gets vane 2. A
  // vertex that no turn claims has no entry, and updateVertices reads it as vane 0.
  for (int t = 0; t < 6; ++t) {
    const double angle = (-t) * 1.0471975511965976;
    const glm::dmat4 R = glm::rotate(Identity, angle, rot_axis);
    for (unsigned long i = 0; i < nVertices; ++i) {
      const glm::dvec4 q = R * glm::dvec4(s.sx[i], s.sy[i], s.sz[i], 1.0);
      const double a = std::atan2(q.y, q.x);
      if (a < 0.5235987755982988 && a > -0.5235987755982988) s.vaneIndex[key(vertexIDs[i])] = t;
    }
  }
}

// The facet range must lie inside the registered triangles, since it is not checked here.
// Registering an ID again replaces its record.
void registerBoundary(State& s, int boundaryID, const char* name, unsigned long firstFacet,
                      unsigned long facetCount) {
  BoundaryInfo record;
  record.name = name ? name : "";
  record.firstFacet = static_cast<int>(firstFacet);
  record.facetCount = static_cast<int>(facetCount);
  // The set merges vertices shared by neighbouring facets: two triangles with a common edge give
  // four IDs, not six.
  for (unsigned long f = firstFacet; f < firstFacet + facetCount; ++f) {
    const std::vector<int>& facet = s.triangles[f];
    record.vertexSet.insert(s.indexToID[facet[0]]);
    record.vertexSet.insert(s.indexToID[facet[1]]);
    record.vertexSet.insert(s.indexToID[facet[2]]);
  }
  s.boundaryInfo[boundaryID] = record;
}

std::string updateVertices(State& s, int boundaryID, double time, const unsigned long* vertexIDs, double* x,
                           double* y, double* z) {
  std::string console;
  std::string* diagnostics = s.debug && s.mpiRank == 0 ? &console : nullptr;
  // An unregistered boundary gets an empty record here, so n is 0 and the output arrays stay
  // untouched. Otherwise vertexIDs, x, y and z must each hold at least n entries.
  const BoundaryInfo& record = s.boundaryInfo[boundaryID];
  const std::size_t n = record.vertexSet.size();
  // Rotation angle in radians: time 0.01 gives about 3.14159, half a turn.
  const double alpha = 314.1592653589793 * time;
  s.errFunc.table = &s.offsetTable;
  s.errFunc.radius = 1.60258433;
  s.errFunc.tilt = 0;
  if (diagnostics) (Line() << "Determining vane offsets").appendTo(console);
  double offset[6];
  for (int k = 0; k < 6; ++k) {
    const double thetaVane = 1.0471975511965976 * k + alpha;
    const glm::dvec4 Po(1.60258433 * std::cos(thetaVane), 1.60258433 * std::sin(thetaVane), 0, 1);
    s.errFunc.thetaVane = thetaVane;
    // With tilt 0 the starting angle already lies on the vane's line, so F is about zero and solve
    // normally stops at its first test.
    double thetaContact = thetaVane;
    if (diagnostics) {
      (Line() << "  Vane " << k).appendTo(console);
      (Line() << "    Po " << pointText(Po)).appendTo(console);
      (Line() << "    theta_vane " << degrees(thetaVane)).appendTo(console);
    }
    solve(s.errFunc, thetaContact, 1e-8, diagnostics);
    if (diagnostics) (Line() << "    theta_r " << degrees(thetaContact)).appendTo(console);
    const double r = s.offsetTable.interpolate(thetaContact);
    const glm::dvec4 Pc(r * std::cos(thetaContact), r * std::sin(thetaContact), 0, 1);
    if (diagnostics) (Line() << "    Pc " << pointText(Pc)).appendTo(console);
    // Distance from the vane's point to the profile, less 0.002. With a profile radius of 2 the
    // offset is 2 - 1.60258433 - 0.002 = 0.39541567.
    offset[k] = glm::length(Pc - Po) - 0.002;
  }
  const glm::dvec4 radial_dir(1, 0, 0, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const int id = key(vertexIDs[i]);
    const int j = s.idToIndex[id];
    const int k = s.vaneIndex[id];
    // The offset acts along x, so the vertex is first turned back to vane 0's position, shifted
    // there, then turned out again by beta plus the rotation so far. For vane 2 that is -120
    // degrees, the shift, then 120 degrees plus alpha.
    const double beta = 1.0471975511965976 * k;
    const glm::dmat4 M1 = glm::rotate(Identity, -beta, rot_axis);
    const glm::dvec4 P(s.sx[j], s.sy[j], s.sz[j], 1);
    glm::dvec4 Q = M1 * P;
    Q = Q + radial_dir * offset[k];
    const glm::dmat4 M2 = glm::rotate(Identity, beta + alpha, rot_axis);
    Q = M2 * Q;
    x[i] = Q.x;
    y[i] = Q.y;
    z[i] = Q.z;
  }
  return console;
}

glm::dvec3 areaIntegral(State& s, int boundaryID, std::string fieldName) {
  glm::dvec3 a(0.0, 0.0, 0.0);
  const BoundaryInfo record = s.boundaryInfo[boundaryID];
  // Summed in long long because firstFacet + facetCount can exceed the int range.
  for (long long f = record.firstFacet; f < static_cast<long long>(record.firstFacet) + record.facetCount;
       ++f) {
    const std::vector<int>& tri = s.triangles[f];
    int id[3];
    glm::dvec3 p[3];
    for (int k = 0; k < 3; ++k) {
      // Field values are keyed by vertex ID but coordinates by position, so both are needed for
      // each corner.
      id[k] = s.indexToID[tri[k]];
      p[k] = glm::dvec3(s.mx[tri[k]], s.my[tri[k]], s.mz[tri[k]]);
    }
    const glm::dvec3 n = getNormal(p[0], p[1], p[2]);
    const double A = getArea(p[0], p[1], p[2]);
    double value[3];
    // A vertex with no value for this field counts as 0, and the lookup adds that entry to the
    // map.
    for (int k = 0; k < 3; ++k) value[k] = s.boundaryFieldValues[fieldName][id[k]];
    // A facet whose cross product has no length (zero, or with squares that underflow) adds nothing: its
    // normal would be NaN and spoil every component.
    if (A == 0.0) continue;
    // Corner values 1, 2 and 3 average to 2; on a facet of area 0.5 facing +z they add 1 to a.z.
    const double mean = (value[0] + value[1] + value[2]) / 3.0;
    const double sum = A * mean;
    a.x += n.x * sum;
    a.y += n.y * sum;
    a.z += n.z * sum;
  }
  return a;
}

std::string setLoad(State& s, int boundaryID, const char* fieldName, const unsigned long* vertexIDs,
                    const double* values) {
  const BoundaryInfo record = s.boundaryInfo[boundaryID];
  const std::string name = fieldName ? fieldName : "";
  // Values are kept per field and vertex, not per boundary, so a vertex shared by two boundaries
  // holds whichever was set last.
  for (std::size_t i = 0; i < record.vertexSet.size(); ++i)
    s.boundaryFieldValues[name][key(vertexIDs[i])] = values[i];
  const glm::dvec3 r = areaIntegral(s, boundaryID, name);
  char x[512], y[512], z[512];
  std::snprintf(x, sizeof x, "%f", r.x);
  std::snprintf(y, sizeof y, "%f", r.y);
  std::snprintf(z, sizeof z, "%f", r.z);
  const std::string line = "Area integral of " + name + " = " + x + ", " + y + ", " + z;
  // Other ranks still store the values and compute the integral; only the text is held back, so
  // that it appears once.
  if (s.mpiRank != 0) return "";
  return line + "\n";
}

}  // namespace reference
