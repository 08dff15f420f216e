// Runs the benchmarks, then prints one table row per case: the plug-in against the plain reference and
// against the memory limit, all measured in this run; the heap the plug-in keeps beyond the reference's;
// and, for the cases that have one, the target ratio and whether this run meets it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HeapProbe.h"

namespace {

struct Row {
  double plugin = 0, reference = 0, limit = 0;  // seconds of real time per iteration; 0 if not run
  double pluginPerVertex = 0;                   // the plug-in's per_vertex counter, in seconds, if any
  std::string pluginProbe, referenceProbe;      // heap probe names
  std::vector<long> args;
};

// A case's target: the plug-in's time over a baseline's, at most limit.
struct Target {
  double ratio = NAN;
  double limit = 0;
  const char* baseline = "";
};

bool isNumber(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> split(const std::string& name) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    parts.push_back(name.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// Benchmark names are "Case/variant/label.../args...", with variant one of plugin, reference, limit.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  explicit TableReporter(bool measureHeap)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), measureHeap_(measureHeap) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::vector<std::string> parts = split(run.benchmark_name());
      if (parts.size() < 2) continue;
      const std::string& variant = parts[1];
      std::string key = parts[0], probe = parts[0] + "/" + variant;
      std::vector<long> args;
      for (std::size_t i = 2; i < parts.size(); ++i) {
        if (parts[i] == "real_time") continue;
        key += "/" + parts[i];
        if (isNumber(parts[i]))
          args.push_back(std::stol(parts[i]));
        else
          probe += "/" + parts[i];
      }
      if (!rows_.contains(key)) order_.push_back(key);
      Row& row = rows_[key];
      row.args = args;
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (variant == "plugin") {
        row.plugin = seconds;
        row.pluginProbe = probe;
        if (const auto counter = run.counters.find("per_vertex"); counter != run.counters.end())
          row.pluginPerVertex = counter->second.value;
      } else if (variant == "reference") {
        row.reference = seconds;
        row.referenceProbe = probe;
      } else if (variant == "limit") {
        row.limit = seconds;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (measureHeap_)
      std::fprintf(stderr, "Measuring the heap of each case's sides, each in a fresh process...\n");
    std::printf("\n%-36s %12s %12s %12s %13s %17s %11s  %-24s %6s %4s\n", "case", "plug-in us",
                "reference us", "limit us", "plug-in/limit", "reference/plug-in", "extra B/vtx", "target",
                "ratio", "met");
    for (const std::string& key : order_) {
      const Row& r = rows_[key];
      std::printf("%-36s ", key.c_str());
      printNumber(r.plugin * 1e6, 12, 1);
      printNumber(r.reference * 1e6, 12, 1);
      printNumber(r.limit * 1e6, 12, 1);
      printNumber(r.limit > 0 && r.plugin > 0 ? r.plugin / r.limit : NAN, 13, 2);
      printNumber(r.plugin > 0 && r.reference > 0 ? r.reference / r.plugin : NAN, 17, 2);
      printNumber(extraBytesPerVertex(r), 11, 1);
      if (const std::optional<Target> t = targetOf(key, r)) {
        char text[64];
        std::snprintf(text, sizeof text, "<= %g x %s", t->limit, t->baseline);
        std::printf(" %-24s %6.2f %4s\n", text, t->ratio, t->ratio <= t->limit ? "yes" : "NO");
      } else {
        std::printf(" %-24s %6s %4s\n", "-", "-", "-");
      }
    }
    std::printf(
        "\nextra B/vtx: the plug-in's live heap after its setup and steady-state calls, less the plain "
        "reference's after the same, per registered vertex (each side measured in a process of its own).\n");
  }

 private:
  static void printNumber(double value, int width, int decimals) {
    if (std::isnan(value) || value == 0)
      std::printf("%*s ", width, "-");
    else
      std::printf("%*.*f ", width, decimals, value);
  }

  double extraBytesPerVertex(const Row& r) const {
    if (!measureHeap_ || r.pluginProbe.empty() || r.referenceProbe.empty()) return NAN;
    const std::optional<Footprint> mine = measureHeap(r.pluginProbe, r.args);
    const std::optional<Footprint> plain = measureHeap(r.referenceProbe, r.args);
    if (!mine || !plain || mine->vertices <= 0) return NAN;
    const double extra = (mine->bytes - plain->bytes) / mine->vertices;
    return extra == 0 ? 1e-9 : extra;  // shown as 0.0, not as missing
  }

  // LoadFields/<vertices>/<fields>: per call, any number of fields within 2 x one field.
  // Boundaries/<count>/<facets each>/<vertices>: within 2 x the plain reference.
  // VertexUpdate/<numbering>/1000000: within 2 x the limit on dense IDs, 1.5 x on sparse ones.
  // Registration/<numbering>/1000000: within 1.3 x the containers' sorted bulk build.
  // LoadScattered/<boundaries>: per vertex, within 4 x one boundary.
  std::optional<Target> targetOf(const std::string& key, const Row& r) const {
    const std::vector<std::string> parts = split(key);
    if (parts[0] == "LoadScattered" && parts.size() == 2 && parts[1] != "1") {
      const auto one = rows_.find(parts[0] + "/1");
      if (one == rows_.end() || one->second.pluginPerVertex <= 0 || r.pluginPerVertex <= 0)
        return std::nullopt;
      return Target{r.pluginPerVertex / one->second.pluginPerVertex, 4, "1 boundary"};
    }
    if (parts[0] == "Registration" && parts.size() == 3 && parts[2] == "1000000") {
      if (r.plugin <= 0 || r.limit <= 0) return std::nullopt;
      return Target{r.plugin / r.limit, 1.3, "bulk build"};
    }
    if (parts[0] == "VertexUpdate" && parts.size() == 3 && parts[2] == "1000000") {
      if (r.plugin <= 0 || r.limit <= 0) return std::nullopt;
      return Target{r.plugin / r.limit, parts[1] == "dense" ? 2.0 : 1.5, "limit"};
    }
    if (parts[0] == "LoadFields" && parts.size() == 3) {
      const auto one = rows_.find(parts[0] + "/" + parts[1] + "/1");
      if (one == rows_.end() || one->second.plugin <= 0 || r.plugin <= 0) return std::nullopt;
      return Target{r.plugin / one->second.plugin, 2, "1 field"};
    }
    if (parts[0] == "Boundaries") {
      if (r.plugin <= 0 || r.reference <= 0) return std::nullopt;
      return Target{r.plugin / r.reference, 2, "reference"};
    }
    return std::nullopt;
  }

  bool measureHeap_;
  std::map<std::string, Row> rows_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  // --no-heap: the times alone, without the heap probes (which repeat each case's setup).
  bool heap = true;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-heap") == 0)
      heap = false;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (heap) startHeapProbes();
  TableReporter reporter(heap);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  stopHeapProbes();
  return 0;
}
