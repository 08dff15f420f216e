// Replays inputs through a fuzz target built without libFuzzer, for the regression and corpus tests:
//   fuzz_<target>_replay FILE_OR_FOLDER...
// Each input runs in a child process of its own. It passes when the child completes, or when it ends in
// the defined stop, a contract diagnostic naming one of the library's fixed file texts; any other end (a
// signal, a sanitizer report, a property violation, more than 60 seconds) fails the replay.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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

// The contract facility's diagnostic, with one of the fixed file texts, when the child aborted on it.
bool definedStop(int status, const std::string& errors, std::string& line) {
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT) return false;
  static const std::regex diagnostic(
      R"((^|\n)[^\n]*: ((fsi_user_defined_functions\.cpp|ProjectData\.h):[0-9]+: [^\n]*: Assertion `[^\n]*' failed\.)\n)");
  std::smatch match;
  if (!std::regex_search(errors, match, diagnostic)) return false;
  line = match[2];
  return true;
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
