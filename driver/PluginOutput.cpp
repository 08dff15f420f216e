/*
 * Runs a call with descriptor 1 pointed at an anonymous file, returns the bytes that landed there,
 * and turns report lines in such text into numbers. A capture goes through a scoped redirection,
 * whose end restores the descriptor and fills the byte string; only then are the bytes passed to
 * the sink or the console. The one file is emptied and reused for each capture. Descriptor 1
 * belongs to the whole process, so what other threads print during the call is collected too.
 * Parsing is independent of capturing and works on any text.
 */
#include "driver/PluginOutput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::string_view kReportPrefix = "Area integral of ";
constexpr std::string_view kNameEnd = " = ";
constexpr std::string_view kBetween = ", ";

// A whole token as a number: "%f" prints nan and inf as words, which strtod reads back.
std::optional<double> number(const std::string& token) {
  if (token.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<ReportLine> parseReportLine(std::string_view line) {
  if (line.substr(0, kReportPrefix.size()) != kReportPrefix) return std::nullopt;
  // The field's name may hold anything; the numbers that end the line do not hold " = ".
  const std::size_t nameEnd = line.rfind(kNameEnd);
  // In "Area integral of = 1, 2, 3" the separator starts at 16, on the last space of the
  // 17-character prefix; without the second test the name's length, 16 - 17, would wrap around.
  if (nameEnd == std::string_view::npos || nameEnd < kReportPrefix.size()) return std::nullopt;
  ReportLine report;
  report.field = std::string(line.substr(kReportPrefix.size(), nameEnd - kReportPrefix.size()));
  std::string_view rest = line.substr(nameEnd + kNameEnd.size());
  for (int i = 0; i < 3; ++i) {
    // The third component takes all that is left, so "1, 2, 3, 4" yields "3, 4", which is not a
    // whole number, and the line is rejected.
    const std::size_t cut = i < 2 ? rest.find(kBetween) : rest.size();
    if (cut == std::string_view::npos) return std::nullopt;
    report.text[i] = std::string(rest.substr(0, cut));
    const std::optional<double> v = number(report.text[i]);
    if (!v) return std::nullopt;
    report.value[i] = *v;
    rest = i < 2 ? rest.substr(cut + kBetween.size()) : std::string_view();
  }
  return report;
}

namespace {

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to show it
    done += static_cast<std::size_t>(n);
  }
}

std::string readAll(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Reading at explicit offsets leaves the file position alone, which duplicated descriptors
    // share.
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void flushStandardOutput() {
  // std::cout goes first, since it may pass its text on to stdio's buffer, which the second flush
  // then empties.
  std::cout.flush();
  std::fflush(stdout);
}

// Standard output onto the capture file from construction to destruction, which puts the original back and
// reads what was written.
class Redirect {
 public:
  Redirect(int file, std::string& bytes) : file_(file), bytes_(bytes) {
    // Text buffered before the call must reach the original output now, or it would be counted as
    // the call's.
    flushStandardOutput();
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ < 0)
      throw std::runtime_error(std::string("standard output cannot be captured: ") + std::strerror(errno));
    // Truncating does not move the file position: without the seek, a second capture would start
    // with a gap of zero bytes as long as the first one's output.
    if (::ftruncate(file_, 0) != 0 || ::lseek(file_, 0, SEEK_SET) != 0 || ::dup2(file_, STDOUT_FILENO) < 0) {
      // Kept because close may change errno; the descriptor is closed by hand since a throwing
      // constructor runs no destructor.
      const int error = errno;
      ::close(saved_);
      throw std::runtime_error(std::string("standard output cannot be captured: ") + std::strerror(error));
    }
  }
  ~Redirect() {
    // Must precede the restoring, or text still buffered would go to the console and be missing
    // from the capture.
    flushStandardOutput();
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    bytes_ = readAll(file_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int file_;
  int saved_ = -1;
  std::string& bytes_;
};

}  // namespace

std::vector<ReportLine> parseReportLines(std::string_view text) {
  std::vector<ReportLine> reports;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // With no newline left, end is npos and the whole remainder is the last line.
    const std::string_view line = text.substr(0, end);
    if (std::optional<ReportLine> r = parseReportLine(line)) reports.push_back(std::move(*r));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return reports;
}

OutputCapture::OutputCapture(Sink sink) : sink_(std::move(sink)) {
  fd_ = ::memfd_create("fsi-plugin-stdout", MFD_CLOEXEC);
  if (fd_ < 0) {
    // Without memfd (an old kernel, a sandbox): an unnamed temporary file.
    if (std::FILE* f = std::tmpfile()) {
      // The duplicate keeps the file alive after fclose closes the stream's own descriptor.
      fd_ = ::fcntl(::fileno(f), F_DUPFD_CLOEXEC, 0);
      std::fclose(f);
    }
  }
  if (fd_ < 0)
    throw std::runtime_error(std::string("no file to capture standard output in: ") + std::strerror(errno));
}

OutputCapture::~OutputCapture() {
  ::close(fd_);
}

std::string OutputCapture::capture(const std::function<void()>& call) {
  std::string bytes;
  std::exception_ptr failure;
  {
    // The inner block ends the redirection before the bytes are handed on; otherwise they would be
    // written back into the capture file.
    Redirect redirect(fd_, bytes);
    try {
      call();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!failure) {
    handOn(bytes);
    return bytes;
  }
  // The call's failure is the one to report; the bytes still go where they belong, as far as they can.
  try {
    handOn(bytes);
  } catch (...) {
  }
  std::rethrow_exception(failure);
}

void OutputCapture::handOn(const std::string& bytes) const {
  if (sink_)
    sink_(bytes);
  else
    writeAll(STDOUT_FILENO, bytes);
}
