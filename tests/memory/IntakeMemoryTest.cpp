// The heap that zarno_udf_fsi_initialize holds at its peak, against the intake's bound. Counts in a buffer
// are the host's to choose: each case runs in a child process of its own, whose allocations are counted
// from the call on; a child whose heap grows past the bound ends at once, so a reader that trusts a count
// fails the case without exhausting the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ProjectData.h"
#include "config/Bytes.h"
#include "fsi_user_defined_functions.h"
#include "memory/HeapPeak.h"
#include "memory/IntakeBound.h"
#include "support/Globals.h"

namespace {

using ::testing::HasSubstr;

constexpr std::size_t kMalformedBytes = 10'000'000;
constexpr std::size_t kValidBytes = 4'000'000;
// The smallest record: five zero counts.
constexpr std::size_t kRecordBytes = 40;

Bytes& zeros(Bytes& b, std::size_t n) {
  b.bytes.insert(b.bytes.end(), n, '\0');
  return b;
}

// Distinct keys of three bytes, none of them zero.
std::string key(std::size_t i) {
  return {static_cast<char>(1 + i % 255), static_cast<char>(1 + i / 255 % 255),
          static_cast<char>(1 + i / (255 * 255))};
}

// A root record up to its texts: one string variable s that announces announced texts, then present empty
// texts and nothing after them.
std::vector<char> emptyTexts(std::uint64_t announced, std::size_t present) {
  Bytes b;
  b.count(0).count(0).count(0).count(1).text("s").count(announced);
  return zeros(b, present).bytes;
}

// A root with that many unnamed children, each with an empty record.
std::vector<char> emptyChildren(std::size_t children) {
  Bytes b;
  b.count(0).count(0).count(0).count(0).count(children);
  return zeros(zeros(b, children), children * kRecordBytes).bytes;
}

// The records of a chain of levels nodes, each with one unnamed child but the last.
void chain(Bytes& b, std::size_t levels) {
  for (std::size_t level = 1; level <= levels; ++level) {
    b.count(0).count(0).count(0).count(0).count(level < levels ? 1 : 0);
    if (level < levels) b.text("");
  }
}

// The diagnostic of the reader's check at line of ProjectData.h (for the arrays: of doubles).
std::string stopText(unsigned line) {
  switch (line) {
    case 365:
      return diagnostic("ProjectData.h", 365, "T Serializer::get() [with T = unsigned long]",
                        "sizeof(T) <= (buffer.size() - position)");
    case 372:
      return diagnostic("ProjectData.h", 372, "std::string Serializer::getString()", "terminator != nullptr");
    case 382:
      return diagnostic("ProjectData.h", 382,
                        "std::vector<T, std::allocator<T>> Serializer::getArray() [with T = double]",
                        "sz*sizeof(T) <= (buffer.size() - position)");
    case 392:
      return diagnostic("ProjectData.h", 392, "virtual void Serializer::loadData(Tree<TreeData>&)",
                        "childCount == 0 || depth < maxDepth");
  }
  return "no such check";
}

// What a child reported: whether the call returned, its peak, and its standard error.
struct Outcome {
  bool returned = false;
  bool peakReported = false;
  std::size_t peak = 0;
  std::string errors;
};

constexpr char kPeakLine[] = "intake peak: ";

// Also from the signal handler: nothing that allocates or locks.
void writePeak() {
  char line[64] = {};
  std::size_t n = sizeof kPeakLine - 1;
  std::memcpy(line, kPeakLine, n);
  char digits[24];
  std::size_t d = 0;
  for (std::size_t peak = heap_peak::peak(); d == 0 || peak != 0; peak /= 10)
    digits[d++] = static_cast<char>('0' + peak % 10);
  while (d != 0) line[n++] = digits[--d];
  line[n++] = '\n';
  if (write(STDERR_FILENO, line, n) < 0) return;
}

// A defined stop ends the process with abort: the peak up to the stop is reported on the way out.
extern "C" void peakAtAbort(int) {
  writePeak();
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

// zarno_udf_fsi_initialize on the project buffer and an empty FSI tree, in a child process.
Outcome intakeInChild(std::vector<char>& project) {
  std::vector<char> fsi(kRecordBytes, '\0');
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    std::signal(SIGABRT, peakAtAbort);
    int status = 7;
    heap_peak::start(intake_bound::bound(project.size() + fsi.size()));
    zarno_udf_fsi_initialize(0, project.data(), project.size(), fsi.data(), fsi.size(), status);
    heap_peak::stop();
    writePeak();
    _exit(status == 0 ? 0 : 3);
  }
  close(fds[1]);
  Outcome outcome;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n > 0)
      outcome.errors.append(chunk, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR)
      break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const std::size_t at = outcome.errors.rfind(kPeakLine);
  if (at != std::string::npos)
    outcome.peakReported =
        std::sscanf(outcome.errors.c_str() + at + sizeof kPeakLine - 1, "%zu", &outcome.peak) == 1;
  return outcome;
}

void report(const char* name, std::size_t bytes, const Outcome& outcome) {
  std::printf("%s: %zu bytes in, peak %zu bytes, %.2f a byte\n", name, bytes, outcome.peak,
              static_cast<double>(outcome.peak) / static_cast<double>(bytes));
}

struct Malformed {
  const char* name;
  std::vector<char> (*bytes)();
  unsigned stopLine;
  friend void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }
};

class MalformedIntake : public ::testing::TestWithParam<Malformed> {};

// The stop is the one the reader's checks give, and nothing was built for the records that are not there:
// the intake held its copy of the buffers and a little bookkeeping.
TEST_P(MalformedIntake, StopsAtItsCheckHoldingOnlyItsCopy) {
  std::vector<char> project = GetParam().bytes();
  const std::size_t bytes = project.size() + kRecordBytes;
  const Outcome outcome = intakeInChild(project);
  EXPECT_FALSE(outcome.returned);
  EXPECT_THAT(outcome.errors, HasSubstr(stopText(GetParam().stopLine)));
  ASSERT_TRUE(outcome.peakReported) << outcome.errors;
  EXPECT_LE(outcome.peak, bytes + intake_bound::kFixedBytes) << outcome.errors;
  report(GetParam().name, bytes, outcome);
}

INSTANTIATE_TEST_SUITE_P(Heap, MalformedIntake,
                         ::testing::Values(
                             // Ten million empty names and not one of the records they call for.
                             Malformed{"ChildNamesWithoutRecords",
                                       [] {
                                         Bytes b;
                                         b.count(0).count(0).count(0).count(0).count(kMalformedBytes);
                                         return zeros(b, kMalformedBytes).bytes;
                                       },
                                       365},
                             // Every record there but the last, cut after its fourth count.
                             Malformed{"WideTreeCutInItsLastRecord",
                                       [] {
                                         std::vector<char> b =
                                             emptyChildren(kMalformedBytes / (kRecordBytes + 1));
                                         b.resize(b.size() - 8);
                                         return b;
                                       },
                                       365},
                             Malformed{"EmptyTextsBeyondTheBuffer",
                                       [] { return emptyTexts(std::uint64_t{1} << 40, kMalformedBytes); },
                                       372},
                             Malformed{"EmptyTextsWithoutTheChildCount",
                                       [] { return emptyTexts(kMalformedBytes, kMalformedBytes); }, 365},
                             // Half a million variables of one element each, of the 2^40 announced.
                             Malformed{"VariablesBeyondTheBuffer",
                                       [] {
                                         Bytes b;
                                         b.count(std::uint64_t{1} << 40);
                                         for (std::size_t v = 0; v < kMalformedBytes / 20; ++v)
                                           b.variable<double>(key(v), {1.0});
                                         return b.bytes;
                                       },
                                       372},
                             Malformed{"NestingBeyondTheLimit",
                                       [] {
                                         Bytes b;
                                         chain(b, kMalformedBytes / (kRecordBytes + 1));
                                         return b.bytes;
                                       },
                                       392},
                             Malformed{"ElementCountWrappingAround",
                                       [] {
                                         return Bytes()
                                             .count(~std::uint64_t{0})
                                             .text("g")
                                             .count((std::uint64_t{1} << 61) + 1)
                                             .elements<double>({1.0})
                                             .bytes;
                                       },
                                       382}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Valid {
  const char* name;
  std::vector<char> (*bytes)();
  friend void PrintTo(const Valid& c, std::ostream* os) { *os << c.name; }
};

class ValidIntake : public ::testing::TestWithParam<Valid> {};

// The shapes that cost the tree the most for their bytes.
TEST_P(ValidIntake, LoadsWithinTheBound) {
  std::vector<char> project = GetParam().bytes();
  const std::size_t bytes = project.size() + kRecordBytes;
  const Outcome outcome = intakeInChild(project);
  EXPECT_TRUE(outcome.returned) << outcome.errors;
  ASSERT_TRUE(outcome.peakReported) << outcome.errors;
  EXPECT_LE(outcome.peak, intake_bound::bound(bytes));
  report(GetParam().name, bytes, outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Heap, ValidIntake,
    ::testing::Values(Valid{"ManyEmptyChildren",
                            [] { return emptyChildren(kValidBytes / (kRecordBytes + 1)); }},
                      Valid{"ManyEmptyTexts",
                            [] {
                              Bytes b;
                              b.append(emptyTexts(kValidBytes, kValidBytes));
                              return b.count(0).bytes;
                            }},
                      // The same key twice: the second array replaces the first, both held for a moment.
                      Valid{"RepeatedKeyReplacingItsTexts",
                            [] {
                              Bytes b;
                              b.count(0).count(0).count(0).count(2);
                              for (int twice = 0; twice < 2; ++twice)
                                zeros(b.text("s").count(kValidBytes / 2), kValidBytes / 2);
                              return b.count(0).bytes;
                            }},
                      // Distinct keys with one element each, in all four sections.
                      Valid{"ManySmallArrays",
                            [] {
                              constexpr std::size_t perSection = kValidBytes / 4 / 16;
                              Bytes b;
                              b.count(perSection);
                              for (std::size_t v = 0; v < perSection; ++v) b.variable<double>(key(v), {1.0});
                              b.count(perSection);
                              for (std::size_t v = 0; v < perSection; ++v) b.variable<int>(key(v), {1});
                              b.count(perSection);
                              for (std::size_t v = 0; v < perSection; ++v) b.variable<long long>(key(v), {1});
                              b.count(perSection);
                              for (std::size_t v = 0; v < perSection; ++v) b.text(key(v)).count(1).text("");
                              return b.count(0).bytes;
                            }},
                      // Chains as deep as the reader accepts, side by side under the root.
                      Valid{"DeepChains",
                            [] {
                              const std::size_t chains =
                                  kValidBytes / ((kRecordBytes + 1) * Serializer::maxDepth);
                              Bytes b;
                              b.count(0).count(0).count(0).count(0).count(chains);
                              zeros(b, chains);
                              for (std::size_t c = 0; c < chains; ++c) chain(b, Serializer::maxDepth - 1);
                              return b.bytes;
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
