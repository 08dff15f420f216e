// A run of a case: the check, then the plug-in driven through the solver's calling sequence on every rank,
// with rank 0 gathering the moved surfaces and writing the outputs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "driver/Partition.h"
#include "host/output/Outputs.h"
#include "host/run/Comm.h"
#include "model/Case.h"
#include "model/CaseFolder.h"

// What the check gives a run that it lets go ahead: the rank's share of the mesh, and on rank 0 the vanes
// as the whole mesh has them (on the others only their tips).
struct CheckedCase {
  RankMesh share;
  VaneFacts vanes;
};

// The case as the ranks share it: rank 0 reads all of it, the others (once rank 0 could) only its settings
// and profile, and every rank gets its boundaries from rank 0. Empty on every rank when rank 0 cannot read
// it, once rank 0 has said why.
std::optional<Case> loadCaseOnRanks(const std::filesystem::path& root, const Comm& comm);

// The check made once: rank 0 checks the case; where it can run, rank 0 sends every rank its share of the
// mesh and lets the whole mesh go, and each rank predicts the turn of its share's moving vertices, rank 0
// gathering the findings into one report, the same as one process's. Rank 0 prints the report. Empty on
// every rank when the case cannot run.
std::optional<CheckedCase> checkOnRanks(Case& c, const std::filesystem::path& plugin, const Comm& comm);

struct RunOptions {
  std::filesystem::path plugin;
  std::optional<long> steps;  // instead of the settings' number
  bool pluginDebug = false;   // switch on the plug-in's own vane diagnostics
};

// Returns the exit status: 0 after a complete run, 1 when the check finds the case cannot run. c as
// loadCaseOnRanks gives it; rank 0's mesh is let go before the run.
// Errors from the plug-in or the files are thrown as std::runtime_error. held: the case's lock where this
// process holds it already (a demo, which wrote the case under it), on rank 0; else the run takes it.
int runCase(Case& c, const RunOptions& options, const Comm& comm, std::unique_ptr<CaseLock> held = nullptr);
