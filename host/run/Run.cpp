#include "host/run/Run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "driver/ConfigTrees.h"
#include "driver/Partition.h"
#include "driver/PluginDriver.h"
#include "host/check/Check.h"
#include "host/check/Predict.h"
#include "host/output/Frames.h"
#include "host/output/Outputs.h"
#include "host/run/Console.h"
#include "host/run/ExactLoads.h"
#include "host/run/FacetLoads.h"
#include "host/run/Field.h"
#include "host/run/Interrupt.h"
#include "host/run/Memory.h"
#include "model/CaseFolder.h"
#include "model/Sectors.h"

namespace {

glm::dmat4 rotorTurn(double time) {
  return glm::rotate(machine::Identity, machine::kRotorSpeed * time, machine::rot_axis);
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The plug-in's view of one rank: its copy of the library, the arrays handed to it and the positions it
// last gave back.
class RankRun {
 public:
  // On rank 0 everything the plug-in writes on standard output during its calls goes to pluginOutput.
  RankRun(const Case& c, RankMesh part, const VaneFacts& vanes, const RunOptions& options, const Comm& comm,
          long steps, OutputCapture::Sink pluginOutput)
      : case_(c),
        comm_(comm),
        part_(std::move(part)),
        gauge_(c, vanes.tips, gaugedVertices(part_)),
        driver_(options.plugin),
        field_(fieldOf(c)),
        valueAt_(part_.global.size(), 0.0) {
    if (comm.root()) capture_.emplace(std::move(pluginOutput));
    if (options.pluginDebug) {
      if (bool* debug = driver_.plugin().debugFlag())
        *debug = true;
      else if (comm.root())
        std::cerr << "fsi-host: the plug-in exports no debug switch; --debug has no effect\n";
    }
    current_ = {part_.x, part_.y, part_.z};
    // Room for the largest moving boundary before the first step, which measures what the plug-in keeps.
    for (const RankBoundary& rb : part_.boundaries)
      if (rb.boundary->moving) positions_.reserve(rb.vertices.size());
    project_ = projectConfiguration(c, steps);
    fsi_ = fsiConfiguration(c);
  }

  // The plug-in told of the case, as a solver does before its first step: the configuration, then this rank's
  // surface mesh and its boundaries.
  void initialize() {
    plugin([&] { registerWithPlugin(); });
  }

  // One time step: the rotor's surfaces turned and the new positions of this rank's moving boundaries, then
  // the field on every boundary where they now are, as a solver hands over the loads of the mesh it has just
  // moved to.
  void step(double time) {
    turnRotor(time);
    for (const RankBoundary& rb : part_.boundaries) {
      if (!rb.boundary->moving) continue;
      const std::size_t n = rb.vertices.size();
      positions_.fill(n, [&](std::size_t i) { return position(rb.vertices[i]); });
      plugin([&] {
        const auto start = Clock::now();
        driver_.update(rb.boundary->id, time, rb.ids, positions_);
        movingSeconds_ += secondsSince(start);
      });
      moves_ += n;
      for (std::size_t i = 0; i < n; ++i) {
        const glm::dvec3 p = positions_[i];
        current_[0][rb.vertices[i]] = p.x;
        current_[1][rb.vertices[i]] = p.y;
        current_[2][rb.vertices[i]] = p.z;
      }
    }
    load(machine::kRotorSpeed * time);
  }

  // This rank's boundaries' loads of the last step, five numbers each: the boundary's position in the case,
  // the force, the torque.
  const std::vector<double>& loads() const { return loads_; }
  // On rank 0, the plug-in's report of each of its boundaries, by the boundary's position in the case.
  const std::vector<std::pair<std::size_t, std::optional<ReportLine>>>& reports() const { return reports_; }

  // The end of the run as a solver ends it: the state entries (which keep nothing), then finalize.
  void finish() {
    plugin([&] { driver_.finish(); });
  }

  // The vanes as this rank's moving vertices show them now.
  VaneMeasure measure() const {
    return gauge_.measure([&](std::size_t i) { return position(part_.movingVertices[i]); });
  }
  const RankMesh& part() const { return part_; }
  const std::array<std::vector<double>, 3>& positions() const { return current_; }
  const Field& field() const { return field_; }
  // The field at each vertex of this rank, as last handed to the plug-in.
  const std::vector<double>& values() const { return valueAt_; }

  double movingSeconds() const { return movingSeconds_; }
  double moves() const { return static_cast<double>(moves_); }
  // The plug-in's time in set_load, and the field's evaluation.
  double loadSeconds() const { return loadSeconds_; }
  double fieldSeconds() const { return fieldSeconds_; }

 private:
  void registerWithPlugin() {
    driver_.configure(comm_.rank(), project_, fsi_);
    // The working directory is the rank's, two levels below the case, where the plug-in finds its profile.
    driver_.registerMesh(part_);
    for (const RankBoundary& rb : part_.boundaries)
      driver_.registerBoundary(rb.boundary->id, rb.boundary->name, rb.firstFacet, rb.facetCount);
  }

  // The field at the vertices' current positions, handed to the plug-in boundary by boundary, and its load
  // on the same facets, integrated over them.
  void load(double angle) {
    const std::string& field = case_.settings.field.name;
    loads_.clear();
    reports_.clear();
    const ExactLoads exact(field_, angle);
    std::vector<ExactLoads::Region> regionAt(valueAt_.size());
    for (const RankBoundary& rb : part_.boundaries) {
      const auto fieldStart = Clock::now();
      std::vector<double> values(rb.vertices.size());
      for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = field_.at(position(rb.vertices[i]), angle);
        valueAt_[rb.vertices[i]] = values[i];
        regionAt[rb.vertices[i]] = exact.region(position(rb.vertices[i]));
      }
      fieldSeconds_ += secondsSince(fieldStart);
      const auto setLoad = [&] { driver_.setLoad(rb.boundary->id, field, rb.ids, values); };
      const std::size_t b = rb.index;
      const auto loadStart = Clock::now();
      if (capture_) {
        const std::vector<ReportLine> lines = parseReportLines(plugin(setLoad));
        // The plug-in integrates what this rank holds: the boundary's load only where that is all of it.
        reports_.emplace_back(
            b, lines.empty() || !rb.whole() ? std::nullopt : std::optional<ReportLine>(lines.front()));
      } else {
        setLoad();
      }
      loadSeconds_ += secondsSince(loadStart);

      SurfaceLoad sum;
      for (unsigned long f = rb.firstFacet; f < rb.firstFacet + rb.facetCount; ++f) {
        const int* t = &part_.connectivity[3 * f];
        exact.add(sum, position(t[0]), position(t[1]), position(t[2]), valueAt_[t[0]], valueAt_[t[1]],
                  valueAt_[t[2]], regionAt[t[0]], regionAt[t[1]], regionAt[t[2]]);
      }
      loads_.insert(loads_.end(),
                    {static_cast<double>(b), sum.force.x, sum.force.y, sum.force.z, sum.torque});
    }
  }

  // The boundaries that turn with the rotor, rigidly from where the mesh has them, as the plug-in turns the
  // vanes.
  void turnRotor(double time) {
    const glm::dmat4 turn = rotorTurn(time);
    for (const RankBoundary& rb : part_.boundaries) {
      if (!rb.boundary->rotating) continue;
      for (std::size_t v : rb.vertices) {
        const glm::dvec4 q = turn * glm::dvec4(part_.x[v], part_.y[v], part_.z[v], 1.0);
        current_[0][v] = q.x;
        current_[1][v] = q.y;
        current_[2][v] = q.z;
      }
    }
  }

  // The plug-in's call, on rank 0 with what it writes on standard output captured; those bytes.
  std::string plugin(const std::function<void()>& call) {
    if (capture_) return capture_->capture(call);
    call();
    return {};
  }

  glm::dvec3 position(std::size_t v) const { return {current_[0][v], current_[1][v], current_[2][v]}; }
  static std::vector<GaugedVertex> gaugedVertices(const RankMesh& part) {
    std::vector<GaugedVertex> result;
    result.reserve(part.movingVertices.size());
    for (std::size_t v : part.movingVertices)
      result.push_back({part.global[v], part.ids[v], {part.x[v], part.y[v], part.z[v]}});
    return result;
  }

  const Case& case_;
  const Comm& comm_;
  RankMesh part_;
  VaneGauge gauge_;
  PluginDriver driver_;
  std::array<std::vector<double>, 3> current_;
  VertexArrays positions_;  // a moving boundary's, handed to the plug-in and back
  std::vector<char> project_, fsi_;
  double movingSeconds_ = 0.0, loadSeconds_ = 0.0, fieldSeconds_ = 0.0;
  std::size_t moves_ = 0;
  Field field_;
  std::vector<double> valueAt_;  // the field at each vertex of this rank, as last handed over
  // Only rank 0's plug-in prints its report lines.
  std::optional<OutputCapture> capture_;
  std::vector<double> loads_;
  std::vector<std::pair<std::size_t, std::optional<ReportLine>>> reports_;
};

// One run of a case at a time, or the second would write over the first's outputs. Rank 0 holds the lock
// for every rank, in lock, unless it holds it already. False on every rank when rank 0 cannot have it, once
// rank 0 has said why.
bool lockCase(const Case& c, const Comm& comm, std::unique_ptr<CaseLock>& lock) {
  std::string refusal;
  if (comm.root() && !lock) {
    try {
      lock = std::make_unique<CaseLock>(c.root);
    } catch (const std::runtime_error& e) {
      refusal = e.what();
    }
  }
  if (comm.max(refusal.empty() ? 0.0 : 1.0) != 0.0) {
    if (comm.root()) std::cerr << "fsi-host: " << refusal << std::endl;
    return false;
  }
  return true;
}

// Rank 0's value, on every rank.
template <typename T>
void share(const Comm& comm, T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::vector<char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  comm.broadcast(bytes);
  std::memcpy(&value, bytes.data(), sizeof(T));
}

// Every rank's share of the mesh, cut by rank 0 and sent one rank at a time; then rank 0 lets the whole mesh
// go (its boundaries stay, on every rank), before any plug-in has its copy of a share.
RankMesh shareMesh(Case& c, const Comm& comm) {
  const std::vector<char> bytes =
      comm.scatter([&](int rank) { return packRankMesh(partition(c.mesh, rank, comm.size())); });
  if (!comm.root()) return unpackRankMesh(bytes, c.mesh.boundaries);
  RankMesh part = partition(c.mesh, 0, comm.size());
  SurfaceMesh& m = c.mesh;
  std::vector<unsigned long>().swap(m.ids);
  std::vector<glm::dvec3>().swap(m.points);
  std::vector<std::array<std::size_t, 3>>().swap(m.facets);
  std::vector<BrokenFacet>().swap(m.brokenFacets);
  return part;
}

// Rank 0's process ID, on every rank.
long rootPid(const Comm& comm) {
  return static_cast<long>(comm.max(comm.root() ? static_cast<double>(::getpid()) : 0.0));
}

// The allocator's growth across a call.
template <class Call>
double heapAcross(const Call& call) {
  const std::size_t before = heapInUse();
  call();
  return static_cast<double>(heapInUse()) - static_cast<double>(before);
}

// What a run took: the slowest rank's times and memory (the others wait for it at every step), the work and
// the frames summed over the ranks, and on rank 0 each rank's peak.
struct RunFigures {
  double movingSeconds = 0.0, loadSeconds = 0.0, fieldSeconds = 0.0, frameSeconds = 0.0;
  double payload = 0.0, written = 0.0, moves = 0.0;
  double pluginHeap = 0.0, peak = 0.0, wall = 0.0;
  std::vector<double> peaks;
};

// The run itself, in this rank's working directory: the plug-in driven step by step, rank 0 gathering the
// moved surfaces and writing the outputs into a partial folder that takes the outputs' place only once the
// run is complete.
class CaseRun {
 public:
  CaseRun(const Case& c, CheckedCase checked, const RunOptions& options, const Comm& comm)
      : case_(c),
        comm_(comm),
        steps_(c.settings.steps),
        interrupts_(std::make_unique<InterruptGuard>()),
        vanes_(std::move(checked.vanes)),
        rank_(c, std::move(checked.share), vanes_, options, comm, steps_,
              [this](std::string_view bytes) { pluginLog_->add(bytes); }),
        // Every rank writes its pieces of the frames into rank 0's folder.
        partial_(partialOutputDir(c.outputDir(), rootPid(comm))),
        // Under a launcher, whether the user sees a terminal cannot be told from here: no progress line
        // there.
        console_(Console::standard(comm.root() && !comm.launched())),
        loads_(c.mesh.boundaries.size()),
        reports_(c.mesh.boundaries.size()) {}

  // Rank 0's files, and then every rank's frames, in the partial folder.
  void openOutputs() {
    writing([&] {
      if (!comm_.root()) return;
      outputs_ = std::make_unique<RunOutputs>(case_, partial_, vanes_);
      loadTables_ = std::make_unique<LoadTables>(partial_, case_.mesh, case_.settings.tables);
      // The log exists before the plug-in's first call.
      pluginLog_ = std::make_unique<PluginLog>(partial_ / "plugin.log",
                                               case_.settings.pluginConsole ? &console_ : nullptr);
    });
    // The folder stands before any rank writes into it.
    comm_.barrier();
    writing([&] { frames_.emplace(case_, rank_.part(), partial_, comm_.rank(), comm_.size(), steps_); });
  }

  // The registration and every step, up to the last or to the one a signal came in; the plug-in left as the
  // run ends. What the run took, over every rank.
  RunFigures stepThrough() {
    const auto start = Clock::now();
    // What the plug-in keeps of the registration and of the first step's field (the allocator's figures
    // across those calls; nothing else allocates meanwhile).
    double pluginHeap = heapAcross([&] { rank_.initialize(); });
    // The plug-in's time: the case's seconds mapped onto its rotor's speed.
    const double timeStep = case_.pluginTimeStep();
    for (long s = 0; s <= steps_; ++s) {
      const double time = static_cast<double>(s) * timeStep;
      if (s == 0)
        pluginHeap += heapAcross([&] { rank_.step(time); });
      else
        rank_.step(time);
      record(s, time);
      console_.progress(stepProgress(s, steps_, time, case_.similarity()), s == steps_);
      // Every rank stops after the same step, whichever of them the signal reached.
      signal_ = static_cast<int>(comm_.max(InterruptGuard::received()));
      if (signal_ != 0) {
        last_ = s;
        break;
      }
    }
    // From here a signal ends the process: the outputs are still in their partial folder.
    interrupts_.reset();
    rank_.finish();
    console_.finish();
    return gatherFigures(start, pluginHeap);
  }

  // On rank 0 the outputs closed and, after a complete run, put in place, with the summary. The exit status.
  int conclude(const RunFigures& figures) {
    const int status = signal_ != 0 ? 128 + signal_ : 0;
    if (!comm_.root()) return status;
    writing([&] {
      outputs_->finish();
      loadTables_->close();
      frames_->finish();
      pluginLog_->close();
    });
    if (signal_ != 0) {
      std::fflush(stdout);
      std::cerr << "fsi-host: stopped by " << signalName(signal_) << " after step " << last_ << " of "
                << steps_ << "; " << outputsLeft() << std::endl;
      return status;
    }
    writing([&] {
      requireFiniteRotorTorque(-1, 0.0, loadTables_->meanRotorTorque());
      outputs_->writeSummary(loadTables_->meanRotorTorque());
    });
    outputs_->moveTo(case_.outputDir());
    printFigures(figures);
    printFiles(figures);
    printAbandoned();
    std::fflush(stdout);
    return 0;
  }

 private:
  // Where a run that does not complete leaves its outputs: never a folder that could not be made.
  std::string outputsLeft() const {
    std::error_code error;
    const bool made = std::filesystem::is_directory(std::filesystem::symlink_status(partial_, error));
    return (made ? "the outputs so far are in " + partial_.string()
                 : "no outputs were kept (" + partial_.string() + " does not exist)") +
           ", and " + case_.outputDir().string() + " is left as it was";
  }

  // A run that fails part-way (a write that fails on a full disk, a position that cannot be there) says
  // where what it wrote is, and that the earlier output is still the one in place.
  template <class Write>
  void writing(const Write& write) const {
    try {
      write();
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string(e.what()) + "; " + outputsLeft());
    }
  }

  // The step's vanes and loads from every rank, recorded on rank 0; every rank's piece of a frame when one
  // is due.
  void record(long s, double time) {
    measured_.clear();
    rank_.measure().pack(measured_);
    const std::vector<double> vanes = comm_.gather(measured_);
    const std::vector<double> loadRows = comm_.gather(rank_.loads());
    if (comm_.root()) recordOnRoot(s, time, vanes, loadRows);
    if (frames_->due(s)) writing([&] { frames_->write(s, time, rank_.positions(), rank_.values()); });
  }

  // By boundary in the case's order, summed over the ranks' pieces; the plug-in reports a boundary only
  // where rank 0 holds all of it.
  void recordOnRoot(long s, double time, const std::vector<double>& vanes,
                    const std::vector<double>& loadRows) {
    VaneMeasure merged;
    for (std::size_t i = 0; i + VaneMeasure::kPacked <= vanes.size(); i += VaneMeasure::kPacked)
      merged.merge(VaneMeasure::unpack(&vanes[i]));
    std::fill(loads_.begin(), loads_.end(), SurfaceLoad{});
    for (std::size_t i = 0; i + 4 < loadRows.size(); i += 5) {
      SurfaceLoad& load = loads_[static_cast<std::size_t>(loadRows[i])];
      load.force += glm::dvec3(loadRows[i + 1], loadRows[i + 2], loadRows[i + 3]);
      load.torque += loadRows[i + 4];
    }
    // The vanes' balance takes them as the plug-in's frame has them, with the field it took them from.
    const double pluginAngle = machine::kRotorSpeed * time;
    StepLoads stepLoads;
    for (const SurfaceLoad& load : loads_) stepLoads.boundaries.emplace_back(load.force, load.torque);
    stepLoads.field = [&](const glm::dvec3& x) { return rank_.field().at(x, pluginAngle); };
    // The field is in Pa: forces in N and torques in N m once the lengths are metres, in the case's frame
    // (mirrored back for a clockwise machine, its torque about +z of the opposite sign).
    const Similarity& map = case_.similarity();
    for (SurfaceLoad& load : loads_) load = {map.newtons(load.force), map.newtonMetres(load.torque)};
    std::fill(reports_.begin(), reports_.end(), std::nullopt);
    for (const auto& [b, report] : rank_.reports()) reports_[b] = report;
    writing([&] {
      pluginLog_->flush();
      const double angle = machine::kRotorSpeed * time;
      const double torque = loadTables_->record(s, map.seconds(time),
                                                map.angleToUser(machine::degrees(angle)), loads_, reports_);
      outputs_->recordTorque(s, angle, torque);
      outputs_->record(s, time, merged, &stepLoads);
      // A load that is not a number ends the run, after the rows that show it.
      for (std::size_t b = 0; b < loads_.size(); ++b)
        requireFiniteLoad(s, map.seconds(time), case_.mesh.boundaries[b].name, loads_[b].force,
                          loads_[b].torque);
      requireFiniteRotorTorque(s, map.seconds(time), torque);
    });
  }

  RunFigures gatherFigures(Clock::time_point start, double pluginHeap) const {
    // Every rank's pieces are written before rank 0 moves the folder into place.
    comm_.barrier();
    RunFigures f;
    f.movingSeconds = comm_.max(rank_.movingSeconds());
    f.loadSeconds = comm_.max(rank_.loadSeconds());
    f.fieldSeconds = comm_.max(rank_.fieldSeconds());
    f.frameSeconds = comm_.max(frames_->seconds());
    f.payload = comm_.sum(frames_->payloadBytes());
    f.written = comm_.sum(frames_->fileBytes());
    f.moves = comm_.sum(rank_.moves());
    f.pluginHeap = comm_.max(pluginHeap);
    f.peaks = comm_.gather(std::vector<double>{static_cast<double>(peakResidentBytes())});
    f.peak = comm_.max(static_cast<double>(peakResidentBytes()));
    f.wall = secondsSince(start);
    return f;
  }

  // What the run did and took.
  void printFigures(const RunFigures& f) const {
    std::printf(
        "Run finished: %ld steps on %d process%s, %.0f vertex moves in %.3f s of plug-in time "
        "(%.3g vertices moved per second), %.2f s in all\n",
        steps_, comm_.size(), comm_.size() == 1 ? "" : "es", f.moves, f.movingSeconds,
        f.movingSeconds > 0 ? f.moves / f.movingSeconds : 0.0, f.wall);
    const Similarity& map = case_.similarity();
    std::printf("Machine: %s\n", map.text().c_str());
    if (std::isnan(outputs_->minClearance()))
      std::printf("No vane tips: no moving vertex lies in a vane sector.\n");
    else
      std::printf(
          "Clearance between vanes and stator (the smallest gap of a vane's vertices): min %.10f, max "
          "%.10f %s\n",
          map.lengthToUser(outputs_->minClearance()), map.lengthToUser(outputs_->maxClearance()),
          unitName(map.unit));
    for (const std::string& line : outputs_->summary()) std::printf("%s\n", line.c_str());
    const double torque = loadTables_->meanRotorTorque();
    std::printf(
        "Mean rotor torque over the run: %.10g (about +z, in N m: the torque the field puts on the rotor; a "
        "pump's shaft must supply the opposite)\n",
        torque);
    std::printf("Shaft power: %.6g W (the power the shaft supplies against the field at %.6g rpm %s)\n",
                -torque * map.angularSpeed(), map.rpm, directionName(map.direction));
    std::printf(
        "Time: plug-in %.3f s (moving the vanes %.3f s, taking the field %.3f s), field evaluation %.3f s, "
        "frames %.3f s, the rest %.3f s\n",
        f.movingSeconds + f.loadSeconds, f.movingSeconds, f.loadSeconds, f.fieldSeconds, f.frameSeconds,
        std::max(0.0, f.wall - f.movingSeconds - f.loadSeconds - f.fieldSeconds - f.frameSeconds));
    std::printf(
        "Memory: peak resident %.0f MB, of which the plug-in's heap %.0f MB (its copy of the mesh and "
        "the field)",
        f.peak / 1e6, f.pluginHeap / 1e6);
    if (f.peaks.size() > 1) {
      std::printf(", the largest of %zu ranks' (per rank:", f.peaks.size());
      for (std::size_t r = 0; r < f.peaks.size(); ++r)
        std::printf("%s %.0f", r > 0 ? "," : "", f.peaks[r] / 1e6);
      std::printf(" MB)");
    }
    std::printf("\n");
  }

  // Where the outputs are, now in place, and what the frames took.
  void printFiles(const RunFigures& f) const {
    const std::filesystem::path& out = case_.outputDir();
    if (frames_->frames() > 0) {
      std::printf("ParaView collection: %s (%zu frames)\n", (out / "surfaces.pvd").c_str(),
                  frames_->frames());
      std::printf("Frames: %.1f MB of arrays in %.1f MB of files (%.1f times smaller), %.0f MB/s of arrays\n",
                  f.payload / 1e6, f.written / 1e6, f.written > 0 ? f.payload / f.written : 0.0,
                  f.frameSeconds > 0 ? f.payload / 1e6 / f.frameSeconds : 0.0);
    } else {
      std::printf("No frames written (settings \"frames\" and \"frame_every\").\n");
    }
    const auto shown = [&](const std::filesystem::path& p) { return (out / p.filename()).string(); };
    if (outputs_->writesTables()) {
      std::printf("Vane table: %s\n", shown(outputs_->tablePath()).c_str());
      if (outputs_->hasChambers())
        std::printf("Chamber tables: %s, %s\n", shown(outputs_->chamberTablePath()).c_str(),
                    shown(outputs_->revolutionPath()).c_str());
      std::printf("Loads per boundary: %s\n", shown(loadTables_->loadsPath()).c_str());
      std::printf("Rotor torque: %s\n", shown(loadTables_->torquePath()).c_str());
    }
    if (outputs_->writesPictures()) {
      std::printf("Picture: %s\n", shown(outputs_->picturePath()).c_str());
      if (outputs_->hasChambers())
        std::printf("Chamber picture: %s\nTip force picture: %s\n",
                    shown(outputs_->chamberPicturePath()).c_str(), shown(outputs_->tipPicturePath()).c_str());
    }
    std::printf("Plug-in log: %s\n", (out / pluginLog_->path().filename()).c_str());
  }

  // What runs of the case that never completed left beside its outputs, which nothing else will remove.
  void printAbandoned() const {
    constexpr std::size_t kNamed = 5;
    const std::vector<std::filesystem::path> left = abandonedPartialOutputs(case_.outputDir());
    if (left.empty()) return;
    std::string names;
    for (std::size_t i = 0; i < left.size() && i < kNamed; ++i)
      names += (i > 0 ? ", " : "") + left[i].string() + "/";
    if (left.size() > kNamed) names += " and " + std::to_string(left.size() - kNamed) + " more";
    std::printf("Left by runs that did not complete: %s (delete when no longer needed)\n", names.c_str());
  }

  const Case& case_;
  const Comm& comm_;
  const long steps_;
  std::unique_ptr<InterruptGuard> interrupts_;
  // What the outputs need of the whole mesh, which no rank holds during the run.
  const VaneFacts vanes_;
  // Whatever rank 0's plug-in writes on standard output goes to its log, written out after each step,
  // between two drawings of the progress line.
  std::unique_ptr<PluginLog> pluginLog_;
  RankRun rank_;
  const std::filesystem::path partial_;
  Console console_;
  std::unique_ptr<RunOutputs> outputs_;
  std::unique_ptr<LoadTables> loadTables_;
  std::optional<FrameWriter> frames_;
  std::vector<SurfaceLoad> loads_;
  std::vector<std::optional<ReportLine>> reports_;
  std::vector<double> measured_;
  int signal_ = 0;
  long last_ = 0;
};

}  // namespace

int runCase(Case& c, const RunOptions& options, const Comm& comm, std::unique_ptr<CaseLock> held) {
  if (options.steps) c.settings.steps = *options.steps;
  std::unique_ptr<CaseLock> lock = std::move(held);
  if (!lockCase(c, comm, lock)) return 1;
  std::optional<CheckedCase> checked = checkOnRanks(c, options.plugin, comm);
  if (!checked) {
    if (comm.root()) std::cout << "Not run." << std::endl;
    return 1;
  }

  // Each process works two levels below CASE/run, where "../../case_profile.csv" is the profile in the
  // plug-in's frame. Every rank writes it, whole, before its plug-in reads it: no rank waits for another.
  // The folders are the case's own, never a link's target outside it.
  const auto previous = std::filesystem::current_path();
  makeCaseFolders(c.root, c.runDir(comm.rank()));
  writePluginProfile(c, c.pluginProfilePath());
  std::filesystem::current_path(c.runDir(comm.rank()));
  CaseRun run(c, std::move(*checked), options, comm);
  run.openOutputs();
  const RunFigures figures = run.stepThrough();
  std::filesystem::current_path(previous);
  return run.conclude(figures);
}

std::optional<Case> loadCaseOnRanks(const std::filesystem::path& root, const Comm& comm) {
  Case c;
  std::string refusal;
  if (comm.root()) try {
      c = loadCase(root);
    } catch (const std::exception& e) {
      refusal = e.what();
    }
  bool loaded = refusal.empty();
  share(comm, loaded);
  if (!loaded) {
    if (comm.root()) std::cerr << "fsi-host: " << refusal << std::endl;
    return std::nullopt;
  }
  std::vector<char> boundaries;
  if (comm.root()) boundaries = packBoundaries(c.mesh.boundaries);
  comm.broadcast(boundaries);
  if (!comm.root()) {
    c = loadCase(root, false);
    c.mesh.boundaries = unpackBoundaries(boundaries);
  }
  return c;
}

std::optional<CheckedCase> checkOnRanks(Case& c, const std::filesystem::path& plugin, const Comm& comm) {
  CheckReport report;
  MeshCounts counts;
  bool canRun = true;
  if (comm.root()) {
    report = checkCase(c);
    counts = meshCounts(c.mesh);
    canRun = report.canRun();
  }
  share(comm, canRun);
  CheckedCase checked;
  if (canRun) {
    if (comm.root()) checked.vanes = vaneFacts(c.mesh);
    share(comm, checked.vanes.tips);
    checked.share = shareMesh(c, comm);
    // The prediction only for a case without errors: the plug-in stops the process on some of them.
    const std::vector<double> bounds = comm.max(turnBounds(checked.share));
    const std::vector<double> findings = comm.gather(predictShare(c, plugin, checked.share, bounds));
    if (comm.root()) {
      reportTurn(findings, bounds, report);
      canRun = report.canRun();
    }
    share(comm, canRun);
  }
  if (comm.root()) printReport(std::cout, c, counts, report);
  if (!canRun) return std::nullopt;
  return checked;
}
