// The console of a run, its bytes read back from files in place of the terminal: the progress line drawn over
// itself and never cleared first, redrawn no more often than its interval but always at the last step, the
// messages above it; and the plug-in's log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/run/Console.h"
#include "support/TempCase.h"

namespace {

using namespace std::chrono_literals;

// A file standing in for a stream of the terminal, and what was written to it.
class Capture {
 public:
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* file() const { return file_; }
  std::string text() const {
    std::fflush(file_);
    std::string bytes;
    std::rewind(file_);
    for (int ch; (ch = std::fgetc(file_)) != EOF;) bytes += static_cast<char>(ch);
    return bytes;
  }

 private:
  std::FILE* file_;
};

struct FakeClock {
  Console::Clock::time_point now{};
};

struct Script {
  const char* name;
  bool live;
  bool errOnSameTerminal;
  std::function<void(Console&, FakeClock&)> run;
  std::string out;
  std::string err;
};

void PrintTo(const Script& s, std::ostream* out) {
  *out << s.name;
}

class ConsoleScript : public ::testing::TestWithParam<Script> {};

TEST_P(ConsoleScript, WritesTheseBytes) {
  const Script& script = GetParam();
  Capture out, err;
  FakeClock clock;
  {
    Console console(out.file(), err.file(), script.live, script.errOnSameTerminal, [&] { return clock.now; });
    script.run(console, clock);
  }
  EXPECT_EQ(out.text(), script.out);
  EXPECT_EQ(err.text(), script.err);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ConsoleScript,
    ::testing::Values(
        // The first step at once; then only after the interval, except the last step.
        Script{"RedrawnAfterTheIntervalAndAtTheLastStep", true, true,
               [](Console& c, FakeClock& clock) {
                 c.progress("step 0");
                 clock.now += 50ms;
                 c.progress("step 1");
                 clock.now += 60ms;
                 c.progress("step 2");
                 clock.now += 10ms;
                 c.progress("step 3", true);
                 c.finish();
               },
               "\rstep 0\033[K\rstep 2\033[K\rstep 3\033[K\n", ""},
        // A run stopped between two drawings ends on its latest step, not on the last one drawn.
        Script{"FinishShowsTheLatestProgress", true, true,
               [](Console& c, FakeClock& clock) {
                 c.progress("step 0");
                 clock.now += 10ms;
                 c.progress("step 1");
                 c.finish();
               },
               "\rstep 0\033[K\rstep 1\033[K\n", ""},
        Script{"AMessageOverTheProgressWhichFollowsAtOnce", true, true,
               [](Console& c, FakeClock&) {
                 c.message("before any step");
                 c.progress("step 0");
                 c.message("Area integral of p = 1, 2, 3");
                 c.finish();
                 c.message("after the run");
               },
               "\rbefore any step\033[K\n\rstep 0\033[K\rArea integral of p = 1, 2, 3\033[K\n\rstep 0\033[K\n"
               "after the run\n",
               ""},
        Script{"AWarningOverTheProgressOnTheSameTerminal", true, true,
               [](Console& c, FakeClock&) {
                 c.progress("step 0");
                 c.warning("fsi-host: warning");
                 c.finish();
               },
               "\rstep 0\033[K\rstep 0\033[K\n", "\rfsi-host: warning\033[K\n"},
        Script{"AWarningElsewhereIsAPlainLine", true, false,
               [](Console& c, FakeClock&) {
                 c.progress("step 0");
                 c.warning("fsi-host: warning");
                 c.finish();
               },
               "\rstep 0\033[K\n", "fsi-host: warning\n"},
        // What follows a run that failed part-way starts a line of its own.
        Script{"AnOpenLineIsEndedWhenTheConsoleGoes", true, true,
               [](Console& c, FakeClock&) { c.progress("step 0"); }, "\rstep 0\033[K\n", ""},
        Script{"OffATerminalOnlyPlainLines", false, false,
               [](Console& c, FakeClock& clock) {
                 c.progress("step 0");
                 c.message("Area integral of p = 1, 2, 3");
                 c.warning("fsi-host: warning");
                 clock.now += 1s;
                 c.progress("step 1", true);
                 c.finish();
               },
               "Area integral of p = 1, 2, 3\n", "fsi-host: warning\n"}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

TEST(StepProgress, SaysTheStepOfHowManyTheTimeAndTheRotorAngle) {
  // One revolution takes 0.02 time units.
  EXPECT_EQ(stepProgress(150, 300, 0.01), "step 150/300  time 0.01  rotor angle 180.0 degrees");
}

class PluginLogFile : public ::testing::Test {
 protected:
  TempCase temp;
  std::filesystem::path path = temp.root() / "plugin.log";
  Capture out, err;
  Console console{out.file(), err.file(), false, false};
};

TEST_F(PluginLogFile, KeepsTheBytesAndShowsWholeLinesOnlyWhenAsked) {
  for (bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echoed" : "not echoed");
    const long shown = std::ftell(out.file());
    {
      PluginLog log(path, echo ? &console : nullptr);
      log.add("Area integral of p = 1, 2, 3\nArea integral");
      EXPECT_EQ(readFile(path), "");  // nothing before the step's end
      log.flush();
      EXPECT_EQ(readFile(path), "Area integral of p = 1, 2, 3\nArea integral");
      log.add(" of q = 4, 5, 6\nno end");
      log.flush();
      log.close();
    }
    EXPECT_EQ(readFile(path), "Area integral of p = 1, 2, 3\nArea integral of q = 4, 5, 6\nno end");
    EXPECT_EQ(out.text().substr(static_cast<std::size_t>(shown)),
              echo ? "Area integral of p = 1, 2, 3\nArea integral of q = 4, 5, 6\nno end\n" : "");
  }
}

TEST_F(PluginLogFile, ARunThatFailsKeepsThePluginsLastLines) {
  {
    PluginLog log(path, &console);
    log.add("the last line before the failure\n");
  }
  EXPECT_EQ(readFile(path), "the last line before the failure\n");
  EXPECT_EQ(out.text(), "the last line before the failure\n");
}

TEST(PluginLog, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
  // A full disk, as far as the writes can tell.
  PluginLog full("/dev/full", nullptr);
  full.add("Area integral of p = 1, 2, 3\n");
  try {
    full.flush();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("/dev/full: write failed", 0), 0u) << e.what();
  }
  TempCase temp;
  const std::filesystem::path missing = temp.root() / "no folder" / "plugin.log";
  try {
    PluginLog log(missing, nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind(missing.string() + ": cannot be written", 0), 0u) << e.what();
  }
}

}  // namespace
