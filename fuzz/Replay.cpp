// Replays inputs through a fuzz target built without libFuzzer, for the regression and corpus tests:
//   fuzz_<target>_replay FILE_OR_FOLDER...
// Each input runs in a child process of its own. It passes when the child completes, or when it ends in
// the defined stop, a contract diagnostic naming one of the library's fixed file texts; any other end (a
// signal, a sanitizer report, a property violation, more than 60 seconds) fails the replay.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr unsigned kTimeoutSeconds = 60;

std::vector<std::uint8_t> contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs one input in a child; returns its status as waitpid gives it and its standard error.
int runChild(const std::vector<std::uint8_t>& input, std::string& errors) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(2);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) std::exit(2);
  if (child == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[1]);
    alarm(kTimeoutSeconds);
    // A copy of exactly the input's size, as libFuzzer hands it over.
    std::vector<std::uint8_t> exact(input);
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
    std::exit(0);  // the sanitizers' exit checks (leaks) run here
  }
  close(pipeFds[1]);
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
    if (n > 0) {
      errors.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A line "<program>: <file>:<line>: <function>: Assertion `<condition>' failed." whose file is one of the
// contract facility's fixed file texts; the diagnostic from the file text on goes to text.
bool contractDiagnostic(const std::string& line, std::string& text) {
  for (const char* file : {"fsi_user_defined_functions.cpp:", "ProjectData.h:"}) {
    const std::size_t at = line.find(std::string(": ") + file);
    if (at == std::string::npos) continue;
    std::size_t digits = at + 2 + std::strlen(file), end = digits;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    const std::string tail = "' failed.";
    if (end == digits || line.compare(end, 2, ": ") != 0 ||
        line.find(": Assertion `", end) == std::string::npos || line.size() < tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    text = line.substr(at + 2);
    return true;
  }
  return false;
}

// The child aborted in the contract facility: its last line of standard error is the diagnostic.
bool definedStop(int status, const std::string& errors, std::string& text) {
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT) return false;
  std::string trimmed = errors;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  return contractDiagnostic(trimmed.substr(trimmed.rfind('\n') + 1), text);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int a = 1; a < argc; ++a) {
    const std::filesystem::path arg = argv[a];
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
          inputs.push_back(entry);
    } else if (std::filesystem::is_regular_file(arg)) {
      inputs.push_back(arg);
    } else {
      std::fprintf(stderr, "%s: no such file or folder\n", arg.c_str());
      return 2;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  int failed = 0, stops = 0;
  for (const auto& path : inputs) {
    std::string errors, stop;
    const int status = runChild(contents(path), errors);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      std::printf("completed     %s\n", path.c_str());
    } else if (definedStop(status, errors, stop)) {
      ++stops;
      std::printf("defined stop  %s: %s\n", path.c_str(), stop.c_str());
    } else {
      ++failed;
      std::printf("FAILED        %s (%s %d)\n%s\n", path.c_str(),
                  WIFSIGNALED(status) ? "signal" : "exit status",
                  WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), errors.c_str());
    }
  }
  const int total = static_cast<int>(inputs.size());
  std::printf("%d inputs: %d completed, %d defined stops, %d failed\n", total, total - stops - failed, stops,
              failed);
  return failed == 0 ? 0 : 1;
}
