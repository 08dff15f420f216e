/*
 * Runs each heap probe in a fresh process and brings its footprint back over pipes.
 * startHeapProbes forks a server that runs no probe itself; for each request line it forks a
 * child, which inherits the untouched startup heap, runs the probe and writes one answer line.
 * measureHeap sends one request and waits for its one reply, so the two streams stay in step.
 * stopHeapProbes ends the server.
 */
#include "HeapProbe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace {

// A function-local static, because registrations come from other files' static initializers, whose
// order relative to this file is not fixed.
std::map<std::string, HeapProbe>& probes() {
  static std::map<std::string, HeapProbe> registry;
  return registry;
}

pid_t server = -1;
FILE* requests = nullptr;   // to the server: "name arg arg ...\n"
FILE* responses = nullptr;  // from the server: "bytes vertices\n", or "failed\n"

// In a child of the server: the probe, its answer, and an exit without tearing the state down.
[[noreturn]] void runProbe(const std::string& line, int answer) {
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) dup2(devNull, STDOUT_FILENO);  // a report line of the plug-in must not reach the table
  std::istringstream in(line);
  std::string name;
  in >> name;
  std::vector<long> args;
  // The line "LoadFields/plugin 2000000 8" gives that name and the arguments {2000000, 8}, so a
  // probe name must not contain spaces.
  for (long a; in >> a;) args.push_back(a);
  const auto found = probes().find(name);
  std::string text = "failed\n";
  if (found != probes().end()) {
    const Footprint f = found->second(args);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.0f %.0f\n", f.bytes, f.vertices);
    text = buffer;
  }
  if (write(answer, text.data(), text.size()) < 0) _exit(1);
  _exit(0);
}

[[noreturn]] void serve(int requestFd, int answerFd) {
  FILE* in = fdopen(requestFd, "r");
  char buffer[4096];
  while (in && std::fgets(buffer, sizeof buffer, in)) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) _exit(1);
    const pid_t child = fork();
    if (child == 0) {
      close(pipeFds[0]);
      runProbe(buffer, pipeFds[1]);
    }
    // With this write end left open in the server, the read loop below would never see end of
    // file.
    close(pipeFds[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(pipeFds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    close(pipeFds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    // A probe that crashes or exits early still yields exactly one reply line, so the caller is
    // not left waiting.
    if (child < 0 || text.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) text = "failed\n";
    if (write(answerFd, text.data(), text.size()) < 0) _exit(1);
  }
  _exit(0);
}

}  // namespace

bool registerHeapProbe(const std::string& name, HeapProbe probe) {
  probes()[name] = std::move(probe);
  return true;
}

void startHeapProbes() {
  int toServer[2], fromServer[2];
  if (pipe(toServer) != 0 || pipe(fromServer) != 0) return;
  std::fflush(nullptr);
  server = fork();
  if (server == 0) {
    // The server must drop its own copy of the request writer, or closing the parent's end would
    // not end its fgets loop.
    close(toServer[1]);
    close(fromServer[0]);
    serve(toServer[0], fromServer[1]);
  }
  close(toServer[0]);
  close(fromServer[1]);
  if (server < 0) {
    close(toServer[1]);
    close(fromServer[0]);
    return;
  }
  requests = fdopen(toServer[1], "w");
  responses = fdopen(fromServer[0], "r");
}

std::optional<Footprint> measureHeap(const std::string& name, const std::vector<long>& args) {
  if (!requests || !responses || !probes().contains(name)) return std::nullopt;
  std::string line = name;
  for (long a : args) {
    line += ' ';
    line += std::to_string(a);
  }
  std::fprintf(requests, "%s\n", line.c_str());
  std::fflush(requests);
  char buffer[256];
  if (!std::fgets(buffer, sizeof buffer, responses)) return std::nullopt;
  Footprint f;
  // "failed" converts no number, so it ends here as an empty result.
  if (std::sscanf(buffer, "%lf %lf", &f.bytes, &f.vertices) != 2) return std::nullopt;
  return f;
}

void stopHeapProbes() {
  // Closing the request stream is what makes the server leave its loop; the waitpid below depends
  // on it.
  if (requests) std::fclose(requests);
  if (responses) std::fclose(responses);
  requests = responses = nullptr;
  if (server > 0) waitpid(server, nullptr, 0);
  server = -1;
}
