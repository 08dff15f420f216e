#include "model/CaseFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

std::runtime_error systemError(const std::filesystem::path& path, const char* what) {
  return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

namespace {

// The process that holds the lock, as its lock file names it: the holder writes its pid just after it takes
// the lock, so a run that starts at the same moment may read the file before that, or still read the pid of
// the run before, which has ended. It reads again for a short while, until the file names a live process.
std::string lockHolder(const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::string line;
    std::getline(std::ifstream(path), line);
    long pid = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
    if (error == std::errc() && end == line.data() + line.size() && pid > 0 && ::kill(pid, 0) == 0)
      return line;
    ::usleep(10'000);
  }
  return "";
}

}  // namespace

CaseLock::CaseLock(const std::filesystem::path& caseRoot, std::string_view refused) {
  const std::string notDone(refused);
  const auto path = caseRoot / kLockFile;
  // Never through a link: a case folder prepared by someone else must not make the run truncate and write
  // a file outside it. O_NONBLOCK: a named pipe in its place must not wait for a writer.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd_ < 0 && errno == ELOOP)
    throw std::runtime_error(path.string() +
                             ": is a symbolic link; the lock is never taken through one (it could point "
                             "outside the case). Remove it; " +
                             notDone + ".");
  if (fd_ < 0) throw systemError(path, "cannot be opened");
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error(path.string() + ": is not a regular file. Remove it; " + notDone + ".");
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error != EWOULDBLOCK) {
      errno = error;
      throw systemError(path, "cannot be locked");
    }
    const std::string holder = lockHolder(path);
    throw std::runtime_error(caseRoot.string() + ": another run of this case is under way" +
                             (holder.empty() ? "" : " (process " + holder + ")") + "; " + notDone +
                             ". Wait for it to end, or stop it.");
  }
  // Only for the message above: the lock itself is the flock, not the file's contents.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::write(fd_, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()))
    throw systemError(path, "cannot be written");
}

CaseLock::~CaseLock() {
  if (fd_ >= 0) ::close(fd_);
}

CaseReplacement::CaseReplacement(std::filesystem::path dir, std::vector<std::string> names,
                                 std::vector<std::string> retired)
    : dir_(std::move(dir)), names_(std::move(names)), retired_(std::move(retired)) {
  for (const std::string& name : names_) std::filesystem::remove_all(staged(name));
}

CaseReplacement::~CaseReplacement() {
  if (placed_) return;
  std::error_code ignored;
  for (const std::string& name : names_) std::filesystem::remove_all(staged(name), ignored);
}

std::filesystem::path CaseReplacement::staged(std::string_view name) const {
  return dir_ / (".fsi-host-new." + std::string(name));
}

std::filesystem::path CaseReplacement::aside(std::string_view name) const {
  return dir_ / (".fsi-host-old." + std::string(name));
}

std::runtime_error CaseReplacement::failed(const std::exception& e) const {
  std::string text = e.what();
  for (const std::string& name : names_) {
    const std::string from = staged(name).string(), to = (dir_ / name).string();
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return std::runtime_error(text + "; the case is left as it was");
}

void CaseReplacement::place() {
  const auto marker = dir_ / kIncompleteCase;
  // Made afresh, never through a link left in its place.
  std::filesystem::remove(marker);
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw systemError(marker, "cannot be written");
  ::close(fd);
  // The new entries, then the retired ones, which have no new entry to put in their place.
  std::vector<std::string> all = names_;
  all.insert(all.end(), retired_.begin(), retired_.end());
  // What a process killed while placing left aside belongs to a case that is being replaced now.
  for (const std::string& name : all) std::filesystem::remove_all(aside(name));

  // Per entry, how far it got: its old one stepped aside, its new one in place.
  std::vector<std::pair<bool, bool>> done;
  for (std::size_t k = 0; k < all.size(); ++k) {
    const std::string& name = all[k];
    const auto target = dir_ / name;
    done.emplace_back(false, false);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(target))) {
      std::filesystem::rename(target, aside(name), error);
      done.back().first = !error;
    }
    if (!error && k < names_.size()) {
      std::filesystem::rename(staged(name), target, error);
      done.back().second = !error;
    }
    if (!error) continue;
    const std::string reason = error.message();
    // Back as it was, last first: the new entries to their staged names, the old ones to their own.
    bool restored = true;
    for (std::size_t i = done.size(); i-- > 0;) {
      std::error_code undo;
      if (done[i].second) std::filesystem::rename(dir_ / all[i], staged(all[i]), undo);
      if (!undo && done[i].first) std::filesystem::rename(aside(all[i]), dir_ / all[i], undo);
      restored = restored && !undo;
    }
    if (restored) std::filesystem::remove(marker, error);
    throw std::runtime_error(target.string() + ": cannot be replaced (" + reason + "); " +
                             (restored
                                  ? "the case is left as it was"
                                  : "nor could the case be put back as it was: " + dir_.string() +
                                        " holds part of each, marked incomplete (" + kIncompleteCase + ")"));
  }
  for (const std::string& name : all) std::filesystem::remove_all(aside(name));
  std::filesystem::remove(marker);
  placed_ = true;
}

void makeCaseFolders(const std::filesystem::path& root, const std::filesystem::path& path) {
  std::filesystem::path folder = root;
  for (const auto& part : path.lexically_relative(root)) {
    folder /= part;
    struct stat st {};
    // unlink never removes a folder: another process that has just made one in the link's place keeps it.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(folder.c_str()) != 0 &&
        errno != ENOENT && errno != EISDIR)
      throw systemError(folder, "is a symbolic link that cannot be removed");
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) throw systemError(folder, "cannot be made");
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw std::runtime_error(folder.string() +
                               ": is not a folder; fsi-host makes it for the run. Remove it");
  }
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
