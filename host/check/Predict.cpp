#include "host/check/Predict.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "driver/ConfigTrees.h"
#include "driver/Partition.h"
#include "driver/PluginDriver.h"
#include "model/Sectors.h"

namespace {

constexpr std::string_view kScratchPrefix = "fsi-host-predict-";

// SIGINT and SIGTERM during the prediction: noted, and delivered only once its scratch folder is gone, so
// that a check stopped by either leaves nothing in the temporary folder and still ends as the signal would
// have ended it. A signal the process was started to ignore stays ignored; a second one ends it at once.
volatile std::sig_atomic_t held = 0;

extern "C" void hold(int signal) {
  held = signal;
}

class HeldSignals {
 public:
  HeldSignals() {
    held = 0;
    for (int i = 0; i < 2; ++i) {
      sigaction(kSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = hold;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART | SA_RESETHAND;
      sigaction(kSignals[i], &action, nullptr);
    }
  }
  // The earlier handling back, and then the signal that came in meanwhile.
  ~HeldSignals() {
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    if (const int signal = held) {
      held = 0;
      std::raise(signal);
    }
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // Ends the prediction early, its folder removed on the way out, once a signal came in.
  static void stopIfSignalled() {
    if (held != 0) throw std::runtime_error("the check's prediction was stopped by a signal");
  }

 private:
  static constexpr int kSignals[2] = {SIGINT, SIGTERM};
  struct sigaction previous_[2];
};

// The scratch folders of earlier predictions whose process no longer runs (killed before it could remove
// its own), this user's only: nothing else removes them. Never one of a process that runs, nor one whose
// name holds no process ID.
void removeAbandonedScratch(const std::filesystem::path& temporary) {
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(temporary, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kScratchPrefix)) continue;
    const char* first = name.data() + kScratchPrefix.size();
    const char* last = name.data() + name.size();
    long pid = 0;
    const auto [end, failed] = std::from_chars(first, last, pid);
    if (failed != std::errc() || end == first || end == last || *end != '-' || pid <= 0 || pid == ::getpid())
      continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

// A scratch folder two levels above the working directory, where "../../case_profile.csv" is the case's
// profile as the plug-in must see it, in its own frame: the case itself stays untouched. Back in the
// previous directory, and removed, at the end.
class ScratchWorkdir {
 public:
  explicit ScratchWorkdir(const Case& c) : previous_(std::filesystem::current_path()) {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    removeAbandonedScratch(temporary);
    // Named with this process's ID, so that a later prediction can tell when it was abandoned.
    std::string pattern =
        (temporary / (std::string(kScratchPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder for the prediction");
    root_ = pattern;
    try {
      std::filesystem::create_directories(root_ / "run" / "rank-0");
      writePluginProfile(c, root_ / machine::kProfileFile);
    } catch (...) {
      std::error_code ignored;
      std::filesystem::remove_all(root_, ignored);
      throw;
    }
    std::filesystem::current_path(root_ / "run" / "rank-0");
  }
  ~ScratchWorkdir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchWorkdir(const ScratchWorkdir&) = delete;
  ScratchWorkdir& operator=(const ScratchWorkdir&) = delete;

 private:
  std::filesystem::path previous_, root_;
};

std::string number(double v) {
  std::ostringstream s;
  s.precision(10);
  s << v;
  return s.str();
}

bool isRotorSurface(const Boundary& b) {
  if (b.moving || b.name.size() < kRotorPrefix.size()) return false;
  for (std::size_t i = 0; i < kRotorPrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(b.name[i])) != kRotorPrefix[i]) return false;
  return true;
}

// The largest distance from the z axis of the rotor surfaces' vertices in a rank's share, or a negative
// number when it has none.
double rotorRadius(const RankMesh& part) {
  double radius = -1.0;
  for (const RankBoundary& rb : part.boundaries)
    if (isRotorSurface(*rb.boundary))
      for (std::size_t v : rb.vertices) radius = std::max(radius, std::hypot(part.x[v], part.y[v]));
  return radius;
}

// Calls f(v, k, along) for every moving vertex v of the share in vane k's sector, where along is how far it
// reaches along the vane's axis.
template <typename F>
void forEachVaneVertex(const RankMesh& part, const F& f) {
  for (const RankBoundary& rb : part.boundaries) {
    if (!rb.boundary->moving) continue;
    for (std::size_t v : rb.vertices) {
      const int k = machine::pluginVane(part.x[v], part.y[v], part.z[v]);
      if (k < 0) continue;
      f(v, k, part.x[v] * std::cos(k * machine::kVanePitch) + part.y[v] * std::sin(k * machine::kVanePitch));
    }
  }
}

// Where each vane's moving vertices reach along its axis, least first; infinite for a vane without any.
std::array<double, machine::kVaneCount> innermostAlongAxes(const RankMesh& part) {
  std::array<double, machine::kVaneCount> innermost;
  innermost.fill(INFINITY);
  forEachVaneVertex(part,
                    [&](std::size_t, int k, double along) { innermost[k] = std::min(innermost[k], along); });
  return innermost;
}

// Per vertex of the share, its vane when it is one of the vane's innermost moving vertices along the vane's
// axis over the whole case (within the tip tolerance of the innermost), else -1.
std::vector<std::int8_t> vaneRoots(const RankMesh& part,
                                   const std::array<double, machine::kVaneCount>& innermost) {
  std::vector<std::int8_t> vane(part.ids.size(), -1);
  forEachVaneVertex(part, [&](std::size_t v, int k, double along) {
    if (along <= innermost[k] + kTipTolerance) vane[v] = static_cast<std::int8_t>(k);
  });
  return vane;
}

template <typename... Vectors>
void release(Vectors&... vectors) {
  (std::vector<typename Vectors::value_type>().swap(vectors), ...);
}

struct RootExcursion {
  double beyond = -INFINITY;  // the root's largest distance beyond the rotor radius over the turn
  double radius = 0.0, angle = 0.0;
  // The first sample to reach it, in the order of the turn: sample, boundary position, vertex ID.
  int sample = 0;
  std::size_t boundary = 0;
  unsigned long id = 0;
  glm::dvec3 at{0.0};  // the root, unmoved

  // Further out, or as far and earlier in the turn's order.
  bool before(const RootExcursion& o) const {
    if (beyond != o.beyond) return beyond > o.beyond;
    return std::tie(sample, boundary, id) < std::tie(o.sample, o.boundary, o.id);
  }
};

// A moving vertex the turn takes outside the stator or to coordinates that are not finite.
struct Offender {
  unsigned long id = 0;
  glm::dvec3 at{0.0};       // unmoved
  double worst = INFINITY;  // its smallest gap over the turn
  int worstSample = 0;      // the first sample that had it
  bool notFinite = false;
};

std::string vertexText(unsigned long id, const glm::dvec3& p) {
  return "vertex " + std::to_string(id) + " at (" + number(p.x) + ", " + number(p.y) + ", " + number(p.z) +
         ")";
}

// The vanes whose roots leave the rotor by more than the tip tolerance, each with its furthest excursion.
void reportRoots(const std::vector<RootExcursion>& roots, double rotor, CheckReport& report) {
  double furthest = -INFINITY;
  for (const RootExcursion& r : roots) furthest = std::max(furthest, r.beyond);
  std::ostringstream what;
  what.precision(10);
  what << "vanes whose roots would leave the rotor (radius " << rotor
       << ", the largest of the static or rotating surfaces named rotor*), predicted with the plug-in at "
       << kPredictedAngles << " rotor angles over one turn (furthest " << furthest << " beyond it)";
  Problem out{true, what.str(), 0, {}};
  for (std::size_t k = 0; k < roots.size(); ++k) {
    const RootExcursion& r = roots[k];
    if (!(r.beyond > kTipTolerance) || out.count++ >= kExamples) continue;
    std::ostringstream example;
    example.precision(10);
    example << "vane " << k << ": root " << vertexText(r.id, r.at) << " reaches radius " << r.radius << ", "
            << r.beyond << " beyond the rotor, at rotor angle " << machine::degrees(r.angle) << " degrees";
    out.examples.push_back(example.str());
  }
  if (out.count > 0) report.problems.push_back(std::move(out));
}

// The moment of the turn the prediction samples s at, from 0 to kPredictedAngles - 1.
double timeOf(int s) {
  const double turnTime = machine::kFullTurn / machine::kRotorSpeed;
  return turnTime * s / kPredictedAngles;
}

// The share's moving boundaries alone, with only their facets and vertices: all the turn follows.
RankMesh movingShare(const RankMesh& part) {
  RankMesh moving;
  // Marked first, then numbered in the share's order, which ascends by ID.
  constexpr std::size_t kAbsent = std::numeric_limits<std::size_t>::max(), kUsed = 0;
  std::vector<std::size_t> local(part.ids.size(), kAbsent);
  for (const RankBoundary& rb : part.boundaries)
    if (rb.boundary->moving)
      for (std::size_t v : rb.vertices) local[v] = kUsed;
  for (std::size_t v = 0; v < local.size(); ++v) {
    if (local[v] == kAbsent) continue;
    local[v] = moving.ids.size();
    moving.global.push_back(part.global[v]);
    moving.ids.push_back(part.ids[v]);
    moving.x.push_back(part.x[v]);
    moving.y.push_back(part.y[v]);
    moving.z.push_back(part.z[v]);
  }
  for (const RankBoundary& rb : part.boundaries) {
    if (!rb.boundary->moving) continue;
    RankBoundary m = rb;
    m.firstFacet = moving.facetCount();
    for (unsigned long f = rb.firstFacet; f < rb.firstFacet + rb.facetCount; ++f)
      for (int i = 0; i < 3; ++i)
        moving.connectivity.push_back(
            static_cast<int>(local[static_cast<std::size_t>(part.connectivity[3 * f + i])]));
    for (std::size_t& v : m.vertices) v = local[v];
    moving.boundaries.push_back(std::move(m));
  }
  return moving;
}

// The most vertices of a moving boundary: 0 when nothing moves.
std::size_t largestMoving(const RankMesh& part) {
  std::size_t largest = 0;
  for (const RankBoundary& rb : part.boundaries)
    if (rb.boundary->moving) largest = std::max(largest, rb.vertices.size());
  return largest;
}

// The plug-in configured as for the run and given the share's moving boundaries, as one rank. The plug-in
// copies the mesh and only reads the arrays, which nothing here needs after it (the vertices' IDs and
// positions are kept aside for the messages). Their room goes to the plug-in's own records.
void registerMoving(PluginDriver& plugin, const Case& c, RankMesh& part) {
  std::vector<char> project = projectConfiguration(c, c.settings.steps), fsi = fsiConfiguration(c);
  plugin.configure(0, project, fsi);
  plugin.registerMesh(part);
  release(part.connectivity);
  for (const RankBoundary& rb : part.boundaries)
    plugin.registerBoundary(rb.boundary->id, rb.boundary->name, rb.firstFacet, rb.facetCount);
}

// What the turn shows of the moving vertices: the smallest gap over the turn, and per vertex its worst gap
// and the sample that had it, so that each vertex is counted once; and the vanes' roots.
struct TurnSamples {
  explicit TurnSamples(std::size_t vertices)
      : worst(vertices, INFINITY), worstSample(vertices, 0), notFinite(vertices, 0) {}

  // One moving boundary's vertices at sample s, as the plug-in puts them. rootOf: per vertex its vane where
  // it is one of the vane's roots, else -1.
  void add(int s, const RankBoundary& rb, const VertexArrays& positions, const Profile& profile,
           const std::vector<std::int8_t>& rootOf, double rotor) {
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const std::size_t v = rb.vertices[i];
      const glm::dvec3 p = positions[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        notFinite[v] = 1;
        continue;
      }
      // The square root of the sum rather than std::hypot, which is several times slower: within a
      // rounding of it for coordinates nowhere near overflow, on every moving vertex at every angle.
      const double radius = std::sqrt(p.x * p.x + p.y * p.y);
      const double gap = profile.radius(std::atan2(p.y, p.x)) - radius;
      smallest = std::min(smallest, gap);
      if (gap < worst[v]) {
        worst[v] = gap;
        worstSample[v] = s;
      }
      const int k = rootOf[v];
      if (k >= 0 && radius - rotor > roots[k].beyond) {
        Root& r = roots[k];
        r.beyond = radius - rotor;
        r.radius = radius;
        r.angle = machine::kRotorSpeed * timeOf(s);
        r.sample = s;
        r.boundary = rb.index;
        r.vertex = v;
      }
    }
  }

  struct Root : RootExcursion {
    std::size_t vertex = 0;  // in the share
  };
  std::vector<Root> roots = std::vector<Root>(machine::kVaneCount);
  double smallest = INFINITY;
  std::vector<double> worst;
  std::vector<int> worstSample;
  std::vector<char> notFinite;
};

// Every moving vertex at every sampled angle of the turn. largest: the most vertices of a moving boundary.
TurnSamples sampleTurn(PluginDriver& plugin, const Case& c, const RankMesh& part, std::size_t largest,
                       const std::vector<std::int8_t>& rootOf, double rotor) {
  TurnSamples turn(part.ids.size());
  VertexArrays positions;
  positions.reserve(largest);
  for (int s = 0; s < kPredictedAngles; ++s) {
    HeldSignals::stopIfSignalled();
    const double time = timeOf(s);
    for (const RankBoundary& rb : part.boundaries) {
      if (!rb.boundary->moving) continue;
      // The arrays hold whatever the last call left: the plug-in writes over them.
      plugin.update(rb.boundary->id, time, rb.ids, positions);
      turn.add(s, rb, positions, c.profile, rootOf, rotor);
    }
  }
  return turn;
}

// The moving vertices the turn would put at coordinates that are not finite, and those it would put outside
// the stator, ascending by ID.
void reportVertices(double smallest, const std::vector<Offender>& offenders, CheckReport& report) {
  Problem outside{true,
                  "moving vertices that would leave the stator, predicted with the plug-in at " +
                      std::to_string(kPredictedAngles) + " rotor angles over one turn (smallest gap of any " +
                      "vertex " + number(smallest) + ")",
                  0,
                  {}};
  Problem broken{
      true,
      "moving vertices that the plug-in would put at coordinates that are not finite during one turn",
      0,
      {}};
  for (const Offender& o : offenders) {
    if (o.notFinite && broken.count++ < kExamples) broken.examples.push_back(vertexText(o.id, o.at));
    if (o.worst < 0.0 && outside.count++ < kExamples)
      outside.examples.push_back(
          vertexText(o.id, o.at) + ": " + number(-o.worst) + " outside at rotor angle " +
          number(machine::degrees(machine::kRotorSpeed * timeOf(o.worstSample))) + " degrees");
  }
  if (broken.count > 0) report.problems.push_back(broken);
  if (outside.count > 0) report.problems.push_back(outside);
}

// The findings of a share as numbers, one share's after another's: their count, the smallest gap, the
// roots, the offending vertices. IDs and samples below 2^53 travel exactly as doubles.
constexpr std::size_t kRootNumbers = 9, kOffenderNumbers = 7;

void packRoot(std::vector<double>& out, const RootExcursion& r) {
  out.insert(out.end(), {r.beyond, r.radius, r.angle, static_cast<double>(r.sample),
                         static_cast<double>(r.boundary), static_cast<double>(r.id), r.at.x, r.at.y, r.at.z});
}

RootExcursion unpackRoot(const double* in) {
  RootExcursion r;
  r.beyond = in[0];
  r.radius = in[1];
  r.angle = in[2];
  r.sample = static_cast<int>(in[3]);
  r.boundary = static_cast<std::size_t>(in[4]);
  r.id = static_cast<unsigned long>(in[5]);
  r.at = {in[6], in[7], in[8]};
  return r;
}

std::vector<double> packFindings(const TurnSamples* turn, const RankMesh& part) {
  std::vector<double> out{0.0, turn ? turn->smallest : INFINITY};
  for (int k = 0; k < machine::kVaneCount; ++k) {
    RootExcursion r;
    if (turn) {
      r = turn->roots[k];
      r.id = part.ids[turn->roots[k].vertex];
      r.at = {part.x[turn->roots[k].vertex], part.y[turn->roots[k].vertex], part.z[turn->roots[k].vertex]};
    }
    packRoot(out, r);
  }
  if (turn)
    for (std::size_t v = 0; v < turn->worst.size(); ++v)
      if (turn->notFinite[v] || turn->worst[v] < 0.0)
        out.insert(out.end(),
                   {static_cast<double>(part.ids[v]), part.x[v], part.y[v], part.z[v], turn->worst[v],
                    static_cast<double>(turn->worstSample[v]), turn->notFinite[v] ? 1.0 : 0.0});
  out[0] = static_cast<double>(out.size());
  return out;
}

}  // namespace

std::vector<double> turnBounds(const RankMesh& part) {
  std::vector<double> bounds{rotorRadius(part)};
  for (double innermost : innermostAlongAxes(part)) bounds.push_back(-innermost);
  return bounds;
}

std::vector<double> predictShare(const Case& c, const std::filesystem::path& pluginPath,
                                 const RankMesh& share, const std::vector<double>& bounds) {
  if (largestMoving(share) == 0) return packFindings(nullptr, share);  // nothing moves here

  const double rotor = bounds.at(0);
  std::array<double, machine::kVaneCount> innermost;
  for (int k = 0; k < machine::kVaneCount; ++k) innermost[k] = -bounds.at(1 + k);
  RankMesh part = movingShare(share);
  const std::size_t largest = largestMoving(part);
  const std::vector<std::int8_t> rootOf =
      rotor >= 0.0 ? vaneRoots(part, innermost) : std::vector<std::int8_t>(part.ids.size(), -1);

  // Destroyed after the scratch folder: a signal meanwhile is delivered once the folder is gone.
  const HeldSignals signals;
  const ScratchWorkdir scratch(c);
  PluginDriver plugin(pluginPath);
  registerMoving(plugin, c, part);
  HeldSignals::stopIfSignalled();
  const TurnSamples turn = sampleTurn(plugin, c, part, largest, rootOf, rotor);
  plugin.finalize();
  return packFindings(&turn, part);
}

void reportTurn(const std::vector<double>& findings, const std::vector<double>& bounds, CheckReport& report) {
  double smallest = INFINITY;
  std::vector<RootExcursion> roots(machine::kVaneCount);
  std::vector<Offender> offenders;
  for (std::size_t at = 0; at < findings.size();) {
    const double* in = &findings[at];
    const std::size_t end = at + static_cast<std::size_t>(in[0]);
    smallest = std::min(smallest, in[1]);
    for (int k = 0; k < machine::kVaneCount; ++k) {
      const RootExcursion r = unpackRoot(in + 2 + kRootNumbers * k);
      if (r.before(roots[k])) roots[k] = r;
    }
    for (std::size_t o = at + 2 + kRootNumbers * machine::kVaneCount; o + kOffenderNumbers <= end;
         o += kOffenderNumbers) {
      const double* v = &findings[o];
      offenders.push_back(
          {static_cast<unsigned long>(v[0]), {v[1], v[2], v[3]}, v[4], static_cast<int>(v[5]), v[6] != 0.0});
    }
    at = end;
  }
  // A vertex on the seam of two shares is in both, with the same turn: once, as on one process.
  std::sort(offenders.begin(), offenders.end(), [](const Offender& a, const Offender& b) {
    return std::tie(a.id, a.worst, a.worstSample) < std::tie(b.id, b.worst, b.worstSample);
  });
  std::vector<Offender> merged;
  for (const Offender& o : offenders) {
    if (!merged.empty() && merged.back().id == o.id) {
      merged.back().notFinite = merged.back().notFinite || o.notFinite;
      continue;
    }
    merged.push_back(o);
  }
  reportVertices(smallest, merged, report);
  if (bounds.at(0) >= 0.0) reportRoots(roots, bounds.at(0), report);
}

void predictTurn(const Case& c, const std::filesystem::path& pluginPath, CheckReport& report) {
  const RankMesh part = partition(c.mesh, 0, 1);
  const std::vector<double> bounds = turnBounds(part);
  reportTurn(predictShare(c, pluginPath, part, bounds), bounds, report);
}
