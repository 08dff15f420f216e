#include "host/run/Console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "model/Sectors.h"

namespace {

// "\r" and "\033[K" are for a terminal; what cannot tell them from text must never get them.
bool onTerminal(std::FILE* f) {
  return ::isatty(::fileno(f)) == 1;
}

bool sameTerminal(std::FILE* a, std::FILE* b) {
  struct stat sa {
  }, sb{};
  return onTerminal(a) && onTerminal(b) && ::fstat(::fileno(a), &sa) == 0 && ::fstat(::fileno(b), &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

void put(std::FILE* to, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), to);
}

}  // namespace

Console::Console(std::FILE* out, std::FILE* err, bool live, bool errOnSameTerminal,
                 std::function<Clock::time_point()> now)
    : out_(out),
      err_(err),
      live_(live),
      errOnSameTerminal_(live && errOnSameTerminal),
      now_(std::move(now)) {}

Console Console::standard(bool wanted) {
  const bool live = wanted && onTerminal(stdout);
  return Console(stdout, stderr, live, live && sameTerminal(stdout, stderr));
}

Console::~Console() {
  if (!drawn_) return;
  put(out_, "\n");
  std::fflush(out_);
}

void Console::progress(std::string text, bool final) {
  if (!live_) return;
  text_ = std::move(text);
  current_ = false;
  if (!drawn_ || final || now_() - lastDrawn_ >= kRedrawEvery) draw();
}

void Console::message(std::string_view line) {
  lineTo(out_, live_, line);
}

void Console::warning(std::string_view line) {
  lineTo(err_, errOnSameTerminal_, line);
}

void Console::lineTo(std::FILE* to, bool overProgress, std::string_view line) {
  if (overProgress) {
    above(to, line);
    return;
  }
  put(to, line);
  put(to, "\n");
  std::fflush(to);
}

void Console::finish() {
  if (!live_) return;
  if (!text_.empty()) {
    if (!drawn_ || !current_) draw();
    put(out_, "\n");
    std::fflush(out_);
  }
  // What comes after the run's last line is plain text again.
  live_ = errOnSameTerminal_ = drawn_ = false;
}

// Overwritten, then the rest of the line cleared: the line is never blank in between, as it would be if it
// were cleared first.
void Console::draw() {
  put(out_, "\r");
  put(out_, text_);
  put(out_, "\033[K");
  std::fflush(out_);
  drawn_ = current_ = true;
  lastDrawn_ = now_();
}

// Over the progress line, which then follows it on the next line at once.
void Console::above(std::FILE* to, std::string_view line) {
  if (to != out_) std::fflush(out_);
  put(to, "\r");
  put(to, line);
  put(to, "\033[K\n");
  std::fflush(to);
  drawn_ = false;
  if (!text_.empty()) draw();
}

std::string stepProgress(long step, long steps, double time, const Similarity& map) {
  char text[160];
  std::snprintf(text, sizeof text, "step %ld/%ld  time %.6g  rotor angle %.1f degrees", step, steps,
                map.seconds(time), map.angleToUser(machine::degrees(machine::kRotorSpeed * time)));
  return text;
}

PluginLog::PluginLog(std::filesystem::path path, Console* echo) : path_(std::move(path)), echo_(echo) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0)
    throw std::runtime_error(path_.string() + ": cannot be written (" + std::strerror(errno) + ")");
}

PluginLog::~PluginLog() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (const std::exception&) {
    // The run is failing already; its own error is the one to report.
  }
  if (echo_ && !partial_.empty()) echo_->message(partial_);
  ::close(fd_);
}

void PluginLog::add(std::string_view bytes) {
  pending_.append(bytes);
}

void PluginLog::flush() {
  if (pending_.empty()) return;
  const std::string bytes = std::exchange(pending_, std::string());
  write(bytes);
  if (!echo_) return;
  partial_ += bytes;
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
    echo_->message(std::string_view(partial_).substr(start, end - start));
  partial_.erase(0, start);
}

void PluginLog::close() {
  flush();
  if (echo_ && !partial_.empty()) echo_->message(partial_);
  partial_.clear();
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0)
    throw std::runtime_error(path_.string() + ": write failed (" + std::strerror(errno) + ")");
}

void PluginLog::write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A full disk, or a file grown past its size limit.
    if (n <= 0)
      throw std::runtime_error(path_.string() + ": write failed" +
                               (n < 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string()));
    done += static_cast<std::size_t>(n);
  }
}
