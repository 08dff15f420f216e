// What keeps a case's outputs honest: one run of a case at a time, and an output folder that is either
// whole or visibly not.
#pragma once

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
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

// A case's files or folders replaced whole or not at all. The new ones are written beside the old under
// names of fsi-host's own, DIR/.fsi-host-new.NAME, and put in place once all are complete, each old one
// stepping aside as DIR/.fsi-host-old.NAME until the last new one stands; a failure on the way (a full disk,
// a file that cannot be renamed) puts the old ones back. kIncompleteCase stands while they are put in place,
// so that a process killed then leaves a folder that says its case is incomplete.
class CaseReplacement {
 public:
  // Clears what an earlier attempt left under the new names: a link there is removed, never followed.
  // Retired entries are old ones the new case has no place for (a mesh in a form it no longer takes): they
  // step aside with the others and go once all new ones stand.
  CaseReplacement(std::filesystem::path dir, std::vector<std::string> names,
                  std::vector<std::string> retired = {});
  // Unless placed, the new entries are removed: a write that failed takes what it wrote with it.
  ~CaseReplacement();
  CaseReplacement(const CaseReplacement&) = delete;
  CaseReplacement& operator=(const CaseReplacement&) = delete;

  // Where the entry of this name is written until it is placed.
  std::filesystem::path staged(std::string_view name) const;
  // What stopped the writing of the new entries, said of the case's own paths (the staged ones are removed
  // with this object), and that the case is as it was.
  std::runtime_error failed(const std::exception& e) const;
  // Puts every new entry in place of the old. Throws std::runtime_error when one cannot be, after putting
  // back the old entries (the message says whether that failed too).
  void place();

 private:
  std::filesystem::path aside(std::string_view name) const;

  std::filesystem::path dir_;
  std::vector<std::string> names_;
  std::vector<std::string> retired_;
  bool placed_ = false;
};

// Makes every folder from below root down to path (a folder inside root) a folder of the case's own: a
// symbolic link in the place of one is removed, the link itself and never what it points to, and a folder
// made instead, so that nothing written there lands outside the case; a folder already there is kept. Safe
// when several processes (the ranks of a run) make the same folders at once. Throws std::runtime_error for
// a file in the place of one.
void makeCaseFolders(const std::filesystem::path& root, const std::filesystem::path& path);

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
