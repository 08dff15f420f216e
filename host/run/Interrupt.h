// SIGINT and SIGTERM during a run's steps: noted instead of ending the process at once, so that the run
// stops after the step it is in, with a message and a partial output that says it is one.
#pragma once

#include <csignal>

class InterruptGuard {
 public:
  // Catches both signals, except one the process was started to ignore (a job in the background of a
  // script, which the terminal's Ctrl-C is not meant for). A second signal ends the process as usual.
  InterruptGuard();
  // Gives both signals back their earlier handling.
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // The signal caught since the start, or 0.
  static int received();

 private:
  struct sigaction previous_[2];
};

// "SIGINT" or "SIGTERM".
const char* signalName(int signal);
