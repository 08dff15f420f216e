#include "model/CaseFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

std::runtime_error systemError(const std::filesystem::path& path, const char* what) {
  return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

CaseLock::CaseLock(const std::filesystem::path& caseRoot) {
  const auto path = caseRoot / kLockFile;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw systemError(path, "cannot be opened");
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK) {
      errno = error;
      throw systemError(path, "cannot be locked");
    }
    std::string holder;
    std::getline(std::ifstream(path), holder);
    throw std::runtime_error(caseRoot.string() + ": another run of this case is under way" +
                             (holder.empty() ? "" : " (process " + holder + ")") +
                             "; not run. Wait for it to end, or stop it.");
  }
  // Only for the message above: the lock itself is the flock, not the file's contents.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::write(fd_, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()))
    throw systemError(path, "cannot be written");
}

CaseLock::~CaseLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path partialOutputDir(const std::filesystem::path& output) {
  return partialOutputDir(output, ::getpid());
}

std::filesystem::path partialOutputDir(const std::filesystem::path& output, long pid) {
  return output.parent_path() / (output.filename().string() + ".partial-" + std::to_string(pid));
}

void replaceOutput(const std::filesystem::path& partial, const std::filesystem::path& output) {
  if (!std::filesystem::exists(std::filesystem::symlink_status(output))) {
    std::filesystem::rename(partial, output);
    return;
  }
  // Swapped in one step, so that no moment shows a mixture or no output at all; the earlier output then
  // goes under the partial name, which a crash during its removal leaves honest.
  if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, output.c_str(), RENAME_EXCHANGE) == 0) {
    std::filesystem::remove_all(partial);
    return;
  }
  if (errno != EINVAL) throw systemError(output, "cannot be replaced");
  // A file system without the exchange: the earlier output steps aside first.
  const auto old = output.parent_path() / (output.filename().string() + ".old-" + std::to_string(::getpid()));
  std::filesystem::rename(output, old);
  std::filesystem::rename(partial, output);
  std::filesystem::remove_all(old);
}

std::vector<std::filesystem::path> abandonedPartialOutputs(const std::filesystem::path& output) {
  const std::string prefix = output.filename().string() + ".partial-";
  std::vector<std::pair<long, std::filesystem::path>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(output.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || !entry.is_directory(error)) continue;
    long pid = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, failed] = std::from_chars(first, last, pid);
    if (failed != std::errc() || end != last || first == last || pid <= 0 || pid == ::getpid()) continue;
    // A process of the ID that runs, or that is not ours to signal, may still be writing there.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    found.emplace_back(pid, entry.path());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> paths;
  for (auto& [pid, path] : found) paths.push_back(std::move(path));
  return paths;
}
