// Runs the benchmarks, then prints one table row per case: the plug-in against the plain reference and
// against the memory limit, all measured in this run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Row {
  double plugin = 0, reference = 0, limit = 0, extraBytes = -1;
};

// Benchmark names are "Case/variant/args...", with variant one of plugin, reference, limit.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  TableReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      std::vector<std::string> parts;
      for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
      if (parts.size() < 2) continue;
      const std::string variant = parts[1];
      std::string key = parts[0];
      for (std::size_t i = 2; i < parts.size(); ++i) key += "/" + parts[i];
      if (!rows_.contains(key)) order_.push_back(key);
      Row& row = rows_[key];
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (variant == "plugin") {
        row.plugin = seconds;
        if (auto it = run.counters.find("extraBytesPerVertex"); it != run.counters.end())
          row.extraBytes = it->second;
      } else if (variant == "reference") {
        row.reference = seconds;
      } else if (variant == "limit") {
        row.limit = seconds;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-36s %12s %12s %12s %14s %17s %12s\n", "case", "plug-in ms", "reference ms", "limit ms",
                "plug-in/limit", "reference/plug-in", "extra B/vtx");
    for (const std::string& key : order_) {
      const Row& r = rows_[key];
      std::printf("%-36s %12.3f %12.3f %12.3f %14.2f %17.1f ", key.c_str(), r.plugin * 1e3, r.reference * 1e3,
                  r.limit * 1e3, r.limit > 0 ? r.plugin / r.limit : 0.0,
                  r.plugin > 0 ? r.reference / r.plugin : 0.0);
      if (r.extraBytes >= 0)
        std::printf("%12.1f\n", r.extraBytes);
      else
        std::printf("%12s\n", "-");
    }
  }

 private:
  std::map<std::string, Row> rows_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
