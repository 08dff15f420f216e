// A run of a case: the check, then the plug-in driven through the solver's calling sequence on every rank,
// with rank 0 gathering the moved surfaces and writing the outputs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "host/run/Comm.h"
#include "model/Case.h"
#include "model/CaseFolder.h"

struct RunOptions {
  std::filesystem::path plugin;
  std::optional<long> steps;  // instead of the settings' number
  bool pluginDebug = false;   // switch on the plug-in's own vane diagnostics
};

// Returns the exit status: 0 after a complete run, 1 when the check finds the case cannot run.
// Errors from the plug-in or the files are thrown as std::runtime_error. held: the case's lock where this
// process holds it already (a demo, which wrote the case under it), on rank 0; else the run takes it.
int runCase(Case& c, const RunOptions& options, const Comm& comm, std::unique_ptr<CaseLock> held = nullptr);
