#include "openfoam/adapter/VaneDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "driver/ConfigTrees.h"
#include "driver/PluginDriver.h"
#include "driver/PluginOutput.h"
#include "model/Sectors.h"
#include "model/Settings.h"
#include "openfoam/adapter/CaseFrame.h"
#include "openfoam/adapter/MeshChecks.h"

namespace fsiFoam {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kNone = -1e300;

glm::dvec3 vec(const Point& p) {
  return {p[0], p[1], p[2]};
}

// Switches the working directory for one scope and back, whatever leaves it.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// The patches' surface in the arrays the plug-in's registration takes: every point of a listed patch once,
// ascending by ID; the triangles are added patch by patch.
struct Surface {
  std::vector<std::size_t> points;  // local point indices, ascending by vertex ID
  std::vector<int> position;        // per local point: its place in the arrays, -1 off the surface
  std::vector<unsigned long> ids;
  std::vector<double> x, y, z;
  std::vector<int> connectivity;  // three places per triangle
};

Surface surfaceOf(const DriverSetup& setup) {
  const std::size_t nPoints = setup.points.size();
  Surface s;
  std::vector<char> used(nPoints, 0);
  for (const DriverPatch& p : setup.patches)
    for (const auto& f : p.faces)
      for (long v : f) used.at(static_cast<std::size_t>(v)) = 1;
  for (std::size_t i = 0; i < nPoints; ++i)
    if (used[i]) s.points.push_back(i);
  std::sort(s.points.begin(), s.points.end(),
            [&](std::size_t a, std::size_t b) { return setup.ids[a] < setup.ids[b]; });
  s.position.assign(nPoints, -1);
  for (std::size_t i : s.points) {
    s.position[i] = static_cast<int>(s.ids.size());
    s.ids.push_back(setup.ids[i]);
    s.x.push_back(setup.points[i][0]);
    s.y.push_back(setup.points[i][1]);
    s.z.push_back(setup.points[i][2]);
  }
  return s;
}

}  // namespace

struct VaneDriver::Impl {
  struct Registered {
    int id = 0;
    std::string name;
    bool moving = false;
    std::vector<std::size_t> points;  // local point indices, ascending by vertex ID
    std::vector<unsigned long> ids;
  };

  explicit Impl(const DriverSetup& s)
      : setup(s),
        plugin(s.plugin.empty() ? std::filesystem::path(FSI_ADAPTER_PLUGIN)
                                : std::filesystem::path(s.plugin)) {}

  DriverSetup setup;
  PluginDriver plugin;
  // The plug-in's output during its set_load calls, kept from the console: setLoads reads it.
  OutputCapture capture{[](std::string_view) {}};
  VertexArrays positions;  // a moving boundary's, handed to the plug-in and back
  std::vector<Registered> boundaries;
  std::vector<int> vaneOf;         // per local point: its vane when on a moving patch, else -1
  std::vector<glm::dvec3> latest;  // per local point: the plug-in's last position (moving patches)
  std::vector<glm::dvec3> offset;  // per local point: the plug-in's time-0 push, at rotor angle 0
  double seconds = 0.0;

  template <class F>
  void timed(F&& f) {
    const auto start = Clock::now();
    f();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }

  // Asks the plug-in for every moving boundary's points at the time into `latest`.
  void fetch(double time) {
    for (Registered& b : boundaries) {
      if (!b.moving) continue;
      positions.fill(b.points.size(), [&](std::size_t i) { return vec(setup.points[b.points[i]]); });
      timed([&] { plugin.update(b.id, time, b.ids, positions); });
      for (std::size_t i = 0; i < positions.size(); ++i) latest[b.points[i]] = positions[i];
    }
  }

  // One boundary per patch, IDs from 1, its faces added to the surface as fans of triangles; the vanes of
  // the moving patches' points. The patches as the plug-in's configuration describes them.
  std::vector<Boundary> addPatches(Surface& surface) {
    std::vector<int>& connectivity = surface.connectivity;
    std::vector<Boundary> configured;
    int id = 0;
    for (const DriverPatch& p : setup.patches) {
      Registered b;
      b.id = ++id;
      b.name = p.name;
      b.moving = p.motion == "vanes";
      const unsigned long first = connectivity.size() / 3;
      std::vector<char> on(setup.points.size(), 0);
      for (const auto& f : p.faces) {
        for (std::size_t k = 1; k + 1 < f.size(); ++k)
          connectivity.insert(connectivity.end(), {surface.position[static_cast<std::size_t>(f[0])],
                                                   surface.position[static_cast<std::size_t>(f[k])],
                                                   surface.position[static_cast<std::size_t>(f[k + 1])]});
        for (long v : f) on[static_cast<std::size_t>(v)] = 1;
      }
      for (std::size_t i : surface.points)
        if (on[i]) {
          b.points.push_back(i);
          b.ids.push_back(setup.ids[i]);
        }
      if (b.moving)
        for (std::size_t i : b.points) {
          const Point& q = setup.points[i];
          vaneOf[i] = machine::pluginVane(q[0], q[1], q[2]);
        }
      Boundary c;
      c.id = b.id;
      c.name = b.name;
      c.firstFacet = first;
      c.facetCount = connectivity.size() / 3 - first;
      c.moving = b.moving;
      c.rotating = p.motion == "rotor";
      configured.push_back(c);
      boundaries.push_back(std::move(b));
    }
    return configured;
  }

  // The plug-in configured, then given the surface and the boundaries.
  void registerWithPlugin(const Surface& surface, const std::vector<Boundary>& configured) {
    Settings settings;
    settings.timeStep = setup.timeStep;
    settings.steps = setup.steps;
    settings.field.name = setup.field;
    std::vector<char> project = projectConfiguration(setup.caseRoot, settings, setup.steps);
    std::vector<char> fsi = fsiConfiguration(configured);
    // Every processor's plug-in is told it is rank 0. The rank gates only the plug-in's printing (its report
    // lines and its diagnostics), nothing it computes; as rank 0 each processor's plug-in reports its own
    // share of every boundary, which setLoads captures and the solver side sums. The working directory
    // below still follows the processor's own number.
    plugin.configure(0, project, fsi);
    {
      // The plug-in reads "../../case_profile.csv" during this call: the table mapped into its frame in
      // the case's run folder (CaseFrame::writePluginProfile), two levels above the processor's own.
      WorkingDirectory here(std::filesystem::path(setup.caseRoot) / "run" / "ranks" /
                            ("rank-" + std::to_string(setup.rank)));
      plugin.registerMesh(surface.ids, surface.x, surface.y, surface.z, surface.connectivity);
    }
    for (std::size_t b = 0; b < boundaries.size(); ++b) {
      if (configured[b].facetCount == 0) continue;  // none of its faces on this processor
      plugin.registerBoundary(boundaries[b].id, boundaries[b].name, configured[b].firstFacet,
                              configured[b].facetCount);
    }
    // Boundaries with no faces here are not the plug-in's on this processor.
    boundaries.erase(std::remove_if(boundaries.begin(), boundaries.end(),
                                    [](const Registered& b) { return b.points.empty(); }),
                     boundaries.end());
  }

  // Time 0: what the plug-in adds to the registered points there, and how far each vane reaches now.
  void measureStart(std::array<double, kVanes>& reach, std::array<double, kVanes>& startPush) {
    reach.fill(kNone);
    startPush.fill(0.0);
    fetch(0.0);
    for (std::size_t i = 0; i < vaneOf.size(); ++i) {
      const int k = vaneOf[i];
      if (k < 0) continue;
      const glm::dvec3 p = vec(setup.points[i]);
      offset[i] = latest[i] - p;
      reach[k] = std::max(reach[k], glm::dot(p, glm::dvec3(machine::vaneAxis(k), 0.0)));
      startPush[k] = glm::dot(offset[i], glm::dvec3(machine::vaneAxis(k), 0.0));
    }
  }
};

VaneDriver::VaneDriver(const DriverSetup& setup) : impl_(std::make_unique<Impl>(setup)) {
  Impl& d = *impl_;
  const std::size_t nPoints = setup.points.size();
  if (setup.ids.size() != nPoints) throw std::runtime_error("fsiVaneMotion: one vertex ID per point needed");
  d.vaneOf.assign(nPoints, -1);
  d.latest.assign(nPoints, glm::dvec3(0.0));
  d.offset.assign(nPoints, glm::dvec3(0.0));

  // The plug-in reads the profile while registering and trusts what it is given: what it cannot move is
  // refused first, with a cause, rather than moved into cells of negative volume; what it can, it gets in
  // its own frame.
  CaseFrame(setup.caseRoot).writePluginProfile(setup.caseRoot, setup.rank);
  Surface surface = surfaceOf(setup);
  const std::vector<Boundary> configured = d.addPatches(surface);
  checkVaneShapes(setup.points, setup.ids, d.vaneOf, setup.combineMax);
  d.registerWithPlugin(surface, configured);
  d.measureStart(reach_, startPush_);

  // Where the mesh was built, from every processor's vanes together.
  std::vector<double> all(2 * kVanes);
  for (int k = 0; k < kVanes; ++k) {
    all[k] = reach_[k];
    all[kVanes + k] = reach_[k] == kNone ? kNone : startPush_[k];
  }
  if (setup.combineMax) setup.combineMax(all);
  std::array<double, kVanes> reach{}, push{};
  for (int k = 0; k < kVanes; ++k) {
    reach[k] = all[k];
    push[k] = all[kVanes + k] == kNone ? 0.0 : all[kVanes + k];
  }
  start_ = startOf(reach, push);
  checkVaneTips(reach, push, start_ == StartPosition::TimeZero);
  for (int k = 0; k < kVanes; ++k) builtPush_[k] = start_ == StartPosition::TimeZero ? push[k] : 0.0;
}

const DriverSetup& VaneDriver::setup() const {
  return impl_->setup;
}

std::unique_ptr<MeshMotion> meshMotion(const VaneDriver& driver, const std::string& pointMotions) {
  if (pointMotions == kNoPointMotions) return std::make_unique<StillMotion>(driver.setup().points);
  const std::filesystem::path table = std::filesystem::path(driver.setup().caseRoot) / pointMotions;
  if (!std::filesystem::is_regular_file(table))
    throw std::runtime_error(
        "fsiVaneMotion: no motion table " + table.string() +
        ": the adapter moves only meshes written by `fsi-host openfoam`, with their " + kPointMotionTable +
        " table beside them; a mesh of one's own cannot be moved yet. (pointMotions " + kNoPointMotions +
        "; in fsiVaneMotionCoeffs moves only the plug-in's points and keeps the rest, for trying the adapter "
        "on a block)");
  return fluidMeshMotion(driver, pointMotions);
}

VaneDriver::~VaneDriver() {
  // A destructor has no one to report a failure to: the solver is ending, and unloads the plug-in next.
  try {
    impl_->plugin.finalize();
  } catch (const std::runtime_error&) {
  }
}

StartPosition VaneDriver::startOf(const std::array<double, kVanes>& reach,
                                  const std::array<double, kVanes>& push) {
  // The tips at the reference radius, or out by the time-0 push: whichever the vanes are nearer, together.
  double fromReference = 0.0, fromStart = 0.0;
  for (int k = 0; k < kVanes; ++k) {
    if (reach[k] == kNone) continue;
    fromReference += std::abs(reach[k] - machine::kReferenceRadius);
    fromStart += std::abs(reach[k] - machine::kReferenceRadius - push[k]);
  }
  return fromStart < fromReference ? StartPosition::TimeZero : StartPosition::Reference;
}

std::vector<std::string> VaneDriver::patchNames() const {
  std::vector<std::string> names;
  for (const DriverPatch& p : impl_->setup.patches) names.push_back(p.name);
  return names;
}

std::vector<PatchIntegral> VaneDriver::setLoads(const std::vector<double>& values) {
  Impl& d = *impl_;
  std::vector<PatchIntegral> integrals;
  std::string others;  // the lines that are not this call's report, as printed
  for (Impl::Registered& b : d.boundaries) {
    std::vector<double> v(b.points.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = values.at(b.points[i]);
    const std::string printed =
        d.capture.capture([&] { d.timed([&] { d.plugin.setLoad(b.id, d.setup.field, b.ids, v); }); });
    PatchIntegral integral;
    integral.name = b.name;
    std::string_view rest = printed;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      const std::string_view whole = end == std::string_view::npos ? rest : rest.substr(0, end + 1);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      const std::optional<ReportLine> report = parseReportLine(line);
      if (report && !integral.reported && report->field == d.setup.field) {
        integral.value = {report->value.x, report->value.y, report->value.z};
        integral.reported = true;
      } else {
        others += whole;
      }
    }
    integrals.push_back(std::move(integral));
  }
  if (d.setup.rank == 0 && !others.empty()) std::cout << others << std::flush;
  return integrals;
}

std::array<PushCandidate, kVanes> VaneDriver::move(double time) {
  Impl& d = *impl_;
  d.fetch(time);
  const double alpha = machine::kRotorSpeed * time;
  std::array<PushCandidate, kVanes> result{};
  for (std::size_t i = 0; i < d.vaneOf.size(); ++i) {
    const int k = d.vaneOf[i];
    if (k < 0) continue;
    const unsigned long id = d.setup.ids[i];
    PushCandidate& c = result[static_cast<std::size_t>(k)];
    if (c.id != 0 && c.id < id) continue;
    // The plug-in slides the registered point along the vane's axis and turns it with the rotor.
    c = {id, glm::dot(machine::turned(d.latest[i], -alpha) - vec(d.setup.points[i]),
                      glm::dvec3(machine::vaneAxis(k), 0.0))};
  }
  return result;
}

std::vector<Point> VaneDriver::positions(double time, const std::array<double, kVanes>& push,
                                         const MeshMotion& motion) const {
  const Impl& d = *impl_;
  const double alpha = machine::kRotorSpeed * time;
  std::vector<Point> result(d.setup.points.size());
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (d.vaneOf[i] >= 0 && motion.followsPlugin(i)) {
      glm::dvec3 p = d.latest[i];
      if (start_ == StartPosition::TimeZero) p -= machine::turned(d.offset[i], alpha);
      result[i] = {p.x, p.y, p.z};
    } else {
      result[i] = motion.at(i, alpha, push);
    }
  }
  return result;
}

double VaneDriver::takePluginSeconds() {
  const double s = impl_->seconds;
  impl_->seconds = 0.0;
  return s;
}

}  // namespace fsiFoam

#ifndef FSI_WITH_FLUID_MESH
namespace fsiFoam {
std::unique_ptr<MeshMotion> fluidMeshMotion(const VaneDriver& driver, const std::string& table) {
  throw std::runtime_error("fsiVaneMotion: built without the fluid mesh library, cannot follow " +
                           driver.setup().caseRoot + "/" + table);
}
}  // namespace fsiFoam
#endif
