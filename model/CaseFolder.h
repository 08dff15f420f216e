// What keeps a case's outputs honest: one run of a case at a time, and an output folder that is either
// whole or visibly not.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// An exclusive lock on the case folder, held from construction to destruction. The kernel drops it with
// the process however that ends, so a lock file left by a killed run never blocks the next one. A run holds
// it, and so does every command that writes a case, so that no case is replaced under a run.
class CaseLock {
 public:
  // Throws std::runtime_error naming the run that holds the lock; refused is what the message says was
  // not done, "not run" or "not written".
  explicit CaseLock(const std::filesystem::path& caseRoot, std::string_view refused = "not run");
  ~CaseLock();
  CaseLock(const CaseLock&) = delete;
  CaseLock& operator=(const CaseLock&) = delete;

 private:
  int fd_ = -1;
};

inline constexpr const char* kLockFile = ".fsi-host.lock";
// Stands in a case folder while fsi-host puts a generated case's files in place: its case is incomplete,
// a mixture of two or a part of one.
inline constexpr const char* kIncompleteCase = ".fsi-host-incomplete";

// A run writes into CASE/output.partial-<pid>; only a complete run replaces CASE/output with it. A run that
// is killed or fails leaves the earlier output untouched and its own under a name that says what it is.
// Under MPI every rank writes there too, under rank 0's pid.
std::filesystem::path partialOutputDir(const std::filesystem::path& output);
std::filesystem::path partialOutputDir(const std::filesystem::path& output, long pid);
// Puts the complete folder in the place of output in one step where the file system allows it.
void replaceOutput(const std::filesystem::path& partial, const std::filesystem::path& output);
// The partial folders beside output of runs that are no longer under way (no process of their ID runs
// here), in the order of their IDs: what runs that never completed left for a person to look at. Never
// this process's own, nor one of a process that runs.
std::vector<std::filesystem::path> abandonedPartialOutputs(const std::filesystem::path& output);
